#pragma once

// The scan lines of a terminal theme laid over a widget (the page view):
// they cover it whole, follow its size and let every click through.

#include <QWidget>

namespace verrin {

class ScanLinesOverlay : public QWidget {
public:
    // Lies over `covered`, as its child.
    explicit ScanLinesOverlay(QWidget& covered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace verrin
