#pragma once

// The thin divider between the page and a sidebar beside it, dragged to
// resize the sidebar: a line drawn down the middle of a handle 8 pixels
// wide that shows the left-right resize cursor. A drag sets the width to
// the width at its start plus the whole way the pointer went, within the
// allowed range, so a drag past a bound follows the pointer again once it
// comes back inside.

#include <QWidget>

#include <optional>

namespace verrin {

class SidebarEdge : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleWidth = 8;

    SidebarEdge(double minimum, double maximum, QWidget* parent = nullptr);

    double sidebarWidth() const { return m_width; }
    // Held within the range; tells nobody.
    void setSidebarWidth(double width);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

Q_SIGNALS:
    // A drag changed the width.
    void sidebarWidthChanged(double width);
    // A drag that changed the width ended.
    void dragFinished(double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double m_minimum;
    double m_maximum;
    double m_width;
    // Where the pointer and the width were when the press began.
    std::optional<double> m_pressX;
    std::optional<double> m_start;
};

}  // namespace verrin
