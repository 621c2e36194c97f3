#pragma once

// A borderless text button that takes the width it is given and cuts its
// text to fit (at its end, or in its middle).

#include <QToolButton>

namespace verrin {

class ElidedButton : public QToolButton {
public:
    ElidedButton(const QString& text, QWidget* parent, Qt::TextElideMode mode = Qt::ElideRight);

    const QString& fullText() const { return m_text; }
    // The whole text's width, so that a layout gives it that when it can.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
};

}  // namespace verrin
