/*
 * Maps tints to colours and writes them into a widget's palette. The first three tints follow the
 * palette handed in, while the others are fixed colours that stay the same in light and dark.
 */
#include "Verrin/app/common/Tints.h"

#include <QApplication>
#include <QWidget>

namespace verrin {

QColor tintColor(Tint tint, const QPalette& palette)
{
    switch (tint) {
    case Tint::standard: return palette.color(QPalette::ButtonText);
    case Tint::secondary: return palette.color(QPalette::PlaceholderText);
    case Tint::accent: return palette.color(QPalette::Highlight);
    case Tint::orange: return QColor(0xe6, 0x61, 0x00);
    case Tint::red: return QColor(0xc0, 0x1c, 0x28);
    case Tint::green: return QColor(0x26, 0xa2, 0x69);
    case Tint::yellow: return QColor(0xe5, 0xa5, 0x0a);
    }
    // Reached only by a value outside the enum.
    return palette.color(QPalette::ButtonText);
}

void applyTint(QWidget& widget, Tint tint)
{
    QPalette palette = widget.palette();
    // The palette the widget inherits (a window bar's, say), not its own
    // earlier tint.
    const QWidget* parent = widget.parentWidget();
    const QColor color = tintColor(tint, parent ? parent->palette() : QApplication::palette(&widget));
    // Widgets differ in the role they draw text with, so the three get the same colour.
    for (const auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        palette.setColor(role, color);
    widget.setPalette(palette);
}

}  // namespace verrin
