/*
 * Keeps the whole text in m_text, while the text of the underlying QToolButton is the cut one.
 */
#include "Verrin/app/common/ElidedButton.h"

namespace verrin {

namespace {

// The button's own margins around its text.
constexpr int textMargins = 8;

}  // namespace

ElidedButton::ElidedButton(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QToolButton(parent)
    , m_text(text)
    , m_mode(mode)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(text);
    setText(text);
}

QSize ElidedButton::sizeHint() const
{
    // Measures m_text and not text(), or the hint would shrink along with the cut text. A text 100
    // wide asks for 109.
    return {fontMetrics().horizontalAdvance(m_text) + textMargins + 1, QToolButton::sizeHint().height()};
}

QSize ElidedButton::minimumSizeHint() const
{
    return {textMargins, QToolButton::minimumSizeHint().height()};
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // Below a width of 8 the room would be negative, so it is held at 0.
    setText(fontMetrics().elidedText(m_text, m_mode, std::max(0, width() - textMargins)));
}

}  // namespace verrin
