#include "QuilletEditor/surface/EditorBarButton.h"

#include <QIcon>
#include <QToolButton>

namespace verrin {

namespace {

constexpr int buttonWidth = 36;
constexpr int buttonHeight = 30;

}  // namespace

QToolButton* editorBarButton(const QString& name, const QString& iconName, const QString& glyph)
{
    auto* button = new QToolButton;
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        button->setText(glyph);
    else
        button->setIcon(icon);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(buttonWidth, buttonHeight);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace verrin
