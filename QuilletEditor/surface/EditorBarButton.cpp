/*
 * Builds the flat, fixed-size tool buttons of the editor's bars. Both public functions start from
 * the same base button and differ only in what they put on its face.
 */
#include "QuilletEditor/surface/EditorBarButton.h"

#include <QIcon>
#include <QToolButton>

namespace verrin {

namespace {

constexpr int buttonWidth = 36;
constexpr int buttonHeight = 30;

QToolButton* plainBarButton(const QString& name)
{
    // Made without a parent, so it belongs to the caller until a layout or widget adopts it.
    auto* button = new QToolButton;
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(buttonWidth, buttonHeight);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

QToolButton* editorBarButton(const QString& name, const QString& iconName, const QString& glyph)
{
    QToolButton* button = plainBarButton(name);
    if (!iconName.isEmpty() && QIcon::hasThemeIcon(iconName))
        button->setIcon(QIcon::fromTheme(iconName));
    else
        button->setText(glyph);
    return button;
}

QToolButton* editorGlyphButton(const QString& name, const QString& glyph, GlyphStyle style)
{
    QToolButton* button = plainBarButton(name);
    button->setText(glyph);
    // Changes a copy of the button's own font, which keeps its family and size.
    QFont font = button->font();
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setStrikeOut(style.struck);
    button->setFont(font);
    return button;
}

}  // namespace verrin
