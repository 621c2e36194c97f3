#pragma once

// A text edit's caret in a colour of its own. Qt draws the caret of a text
// edit as the inverse of the pixels under it wherever the painter can (as on
// the screen's raster), whatever the palette says, so the edit that uses
// this gives its own caret no width and paints this one at the end of its
// paint event. It blinks at the desktop's rate while the edit has the focus,
// and shows at once when the caret moves or the text changes, as Qt's does.

#include <QBasicTimer>
#include <QObject>
#include <QRect>

#include <functional>

class QColor;
class QPainter;
class QWidget;

namespace verrin {

class TintedCaret : public QObject {
public:
    // The caret of `edit`, a QTextEdit or QPlainTextEdit, owned by it; the
    // edit's own caret has no width from now on.
    template<typename Edit>
    static TintedCaret* of(Edit* edit)
    {
        auto* caret = new TintedCaret(edit, edit->viewport(), [edit] { return edit->cursorRect(); }, edit->cursorWidth());
        edit->setCursorWidth(0);
        connect(edit, &Edit::cursorPositionChanged, caret, &TintedCaret::restart);
        connect(edit, &Edit::textChanged, caret, &TintedCaret::restart);
        return caret;
    }

    // Paints the caret, when shown, with a painter on the viewport.
    void paint(QPainter& painter, const QColor& color) const;
    // The caret moved or the text changed: it shows, and blinks from now.
    void restart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // `caretRect` gives the caret's place in the viewport, `width` its width.
    TintedCaret(QWidget* edit, QWidget* viewport, std::function<QRect()> caretRect, int width);

    bool isShown() const;
    QRect rect() const;
    void repaint();

    QWidget* m_edit;
    QWidget* m_viewport;
    std::function<QRect()> m_caretRect;
    int m_width;
    bool m_blinkOn = true;
    QBasicTimer m_blink;
    QRect m_painted;  // where the caret was last asked to be painted
};

}  // namespace verrin
