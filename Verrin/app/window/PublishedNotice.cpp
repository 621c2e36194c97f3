/*
 * Builds one row of check mark, label and undo button, and turns a click on the button into a
 * pending change on the browser model. Nothing is undone here: the model only records the request.
 */
#include "Verrin/app/window/PublishedNotice.h"

#include "Verrin/app/common/Icons.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/browser/BrowserModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace verrin {
namespace {

// Between the label and the button.
constexpr int itemSpacing = 12;
// Between the check mark and "Published".
constexpr int iconSpacing = 5;

}  // namespace

PublishedNotice::PublishedNotice(BrowserModel& model, QWidget* parent) : QWidget(parent), m_undo(new QToolButton)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(iconSpacing);
    // This label, like the others and the undo button, starts without a parent; adding it to the
    // row makes the notice its owner.
    auto* icon = new QLabel;
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QColor green = tintColor(Tint::green, palette());
    icon->setPixmap(tintedIcon(themedIcon(Icon::checkmark), green).pixmap(iconSize, iconSize));
    auto* published = new QLabel(tr("Published"));
    applyTint(*published, Tint::green);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(published, 0, Qt::AlignVCenter);
    // The row already puts 5 between neighbours, so 7 more gives the 12 wanted before the button.
    row->addSpacing(itemSpacing - iconSpacing);
    m_undo->setText(tr("Undo…"));
    m_undo->setToolTip(tr("Put back the version from before your save (asks first)"));
    m_undo->setAutoRaise(true);
    m_undo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(m_undo, 0, Qt::AlignVCenter);
    // The setter tells no one when the window is already asking.
    connect(m_undo, &QToolButton::clicked, this, [model = QPointer<BrowserModel>(&model)] {
        // The model is held weakly, so a click after its destruction does nothing.
        if (model)
            model->setPendingPublicationChange(BrowserModel::PublicationChange::undo);
    });
}

}  // namespace verrin
