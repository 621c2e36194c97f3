#pragma once

// One line of text, cut where it does not fit (in the middle, or at its end)
// down to any width; its size hint is the whole text.

#include <QWidget>

namespace verrin {

class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QWidget* parent, Qt::TextElideMode mode = Qt::ElideMiddle);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Rounded up, so that a text that fits is never cut.
    QSize sizeHint() const override;
    // Any width down to nothing: the text is cut to fit.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
};

}  // namespace verrin
