/*
 * Builds two widgets that step through a series of pages, both as a row with a back button, a name
 * and a forward button. The constructors read the trail or the model once for texts and enabled
 * states and connect the step buttons straight to the model, so nothing here refreshes a control
 * later. TrailControl adds a menu whose actions jump to a link by its position. SequenceControl's
 * name can open a popup with a TOCBrowser, and a choice there closes the popup and then goes to
 * the model.
 */
#include "Verrin/app/site/SequenceControls.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/common/ElidedButton.h"
#include "Verrin/app/common/ElidedLabel.h"
#include "Verrin/app/common/Icons.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/app/site/TOCBrowser.h"
#include "Verrin/browser/BrowserModel.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int controlSpacing = 2;

QString quoted(const QString& name)
{
    return u"\u201C"_qs + name + u"\u201D"_qs;
}

QToolButton* stepButton(QWidget* parent, Icon icon, const QString& label, const QString& help)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(themedIcon(icon, parent->palette()));
    button->setIconSize(QSize(14, 14));
    // The icon-only style does not draw this text, so the same label is also set as the accessible
    // name below.
    button->setText(label);
    button->setAccessibleName(label);
    button->setToolTip(help);
    return button;
}

QHBoxLayout* row(QWidget* widget)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(controlSpacing);
    return layout;
}

// The keys of the menu commands the controls name.
QString keysOf(Command command)
{
    return u" ("_qs + shortcutText(command) + u")"_qs;
}

}  // namespace

TrailControl::TrailControl(const Trail& trail, BrowserModel& model, QWidget* parent)
    : QWidget(parent)
{
    const QString title = quoted(trail.title);
    const int count = int(trail.links.size());
    m_back = stepButton(this, Icon::back, tr("Previous in %1").arg(title),
        tr("Previous link of %1").arg(title) + keysOf(Command::previousInSequence));
    // The target position is tested against both ends, so an index outside the list cannot enable
    // a step that leads nowhere. With 3 links, index 0 turns this button off (target -1) and index
    // 2 turns the forward one off (target 3).
    m_back->setEnabled(trail.index - 1 >= 0 && trail.index - 1 < count);
    m_forward = stepButton(this, Icon::forward, tr("Next in %1").arg(title),
        tr("Next link of %1").arg(title) + keysOf(Command::nextInSequence));
    m_forward->setEnabled(trail.index + 1 >= 0 && trail.index + 1 < count);

    m_list = new ElidedButton(trail.title, this);
    m_list->setPopupMode(QToolButton::InstantPopup);
    m_list->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_qs);
    m_list->setToolTip(tr("The links of %1: click for the list").arg(title));
    auto* menu = new QMenu(m_list);
    menu->addSection(trail.title);
    // An action group is exclusive by default, so the checkable actions behave like radio items
    // and the current link is the one with the mark.
    auto* group = new QActionGroup(menu);
    // The menu's lambdas run long after this constructor, so they hold the model weakly and a
    // choice made after its end does nothing.
    QPointer<BrowserModel> target(&model);
    for (int position = 0; position < count; ++position) {
        QAction* action = menu->addAction(trail.name(position));
        action->setCheckable(true);
        action->setChecked(position == trail.index);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [target, position] {
            if (target)
                target->openTrailLink(position);
        });
    }
    m_list->setMenu(menu);

    // Positions count from 0 but the reader counts from 1: index 2 of 5 links reads "3 / 5".
    const QString i = QString::number(trail.index + 1);
    const QString n = QString::number(count);
    m_counter = new QLabel(i + u" / "_qs + n, this);
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    // The title is filled in last, so a "%1" inside a title is not taken for a place to fill with
    // a number.
    m_counter->setToolTip(tr("Link %1 of %2 in %3").arg(trail.index + 1).arg(count).arg(title));

    QHBoxLayout* layout = row(this);
    layout->addWidget(m_back);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_counter);
    layout->addWidget(m_forward);
    connect(m_back, &QToolButton::clicked, &model, &BrowserModel::goPreviousInTrail);
    connect(m_forward, &QToolButton::clicked, &model, &BrowserModel::goNextInTrail);
}

SequenceControl::SequenceControl(const QString& name, BrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    const QString title = quoted(name);
    m_back = stepButton(this, Icon::back, tr("Previous in %1").arg(title),
        tr("Previous in %1").arg(title) + keysOf(Command::previousInSequence));
    m_back->setEnabled(model.canGoPreviousInTrail());
    m_forward = stepButton(this, Icon::forward, tr("Next in %1").arg(title),
        tr("Next in %1").arg(title) + keysOf(Command::nextInSequence));
    m_forward->setEnabled(model.canGoNextInTrail());
    // The kind of name is settled once, here. showContents() asks for the place again, because the
    // model may have moved on by the time of the click.
    if (model.tocPlace()) {
        auto* button = new ElidedButton(name, this);
        applyTint(*button, Tint::secondary);
        button->setToolTip(tr("The contents of %1").arg(title));
        connect(button, &QToolButton::clicked, this, &SequenceControl::showContents);
        m_name = button;
    } else {
        auto* label = new ElidedLabel(this, Qt::ElideRight);
        label->setText(name);
        label->setForegroundRole(QPalette::PlaceholderText);
        m_name = label;
    }
    QHBoxLayout* layout = row(this);
    layout->addWidget(m_back);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_forward);
    connect(m_back, &QToolButton::clicked, &model, &BrowserModel::goPreviousInTrail);
    connect(m_forward, &QToolButton::clicked, &model, &BrowserModel::goNextInTrail);
}

TOCBrowser* SequenceControl::contents() const
{
    // m_popup goes null by itself when the frame is deleted, so the search runs only in a popup
    // that still exists.
    return m_popup ? m_popup->findChild<TOCBrowser*>() : nullptr;
}

void SequenceControl::showContents()
{
    if (!m_model || !m_model->tocPlace() || m_popup)
        return;
    m_popup = new QFrame(this, Qt::Popup);
    // Closing deletes the frame together with the browser in it. That clears m_popup, which is
    // what lets showContents() open the next popup.
    m_popup->setAttribute(Qt::WA_DeleteOnClose);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* browser = new TOCBrowser(*m_model->tocPlace(), m_model->metadata().date, m_popup);
    layout->addWidget(browser);
    QPointer<BrowserModel> model = m_model;
    connect(browser, &TOCBrowser::open, this, [this, model](const URL& address) {
        // The popup closes before the page changes.
        if (m_popup)
            m_popup->close();
        if (model)
            model->open(address, std::nullopt, BrowserModel::Arrival::chosen);
    });
    // The size must be settled before the move, since the popup's width is used to centre it under
    // the name. A name 100 wide and a popup 300 wide give x = 50 - 150 = -100, so the popup starts
    // 100 to the left of the name.
    m_popup->adjustSize();
    m_popup->move(m_name->mapToGlobal(QPoint(m_name->width() / 2 - m_popup->width() / 2, m_name->height())));
    m_popup->show();
}

}  // namespace verrin
