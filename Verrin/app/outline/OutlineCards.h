#pragma once

// One run of cards of the outline grid: as many columns as fit at 200
// page pixels or more each, 16 apart, the cards of a row aligned at their
// tops. The cards are drawn here, not made of widgets, so that an outline
// of thousands of links costs one widget per run. A card with an address
// is a link: hovering tells its address, a click opens it, and its menu
// opens it in a new tab or window. A card without one only shows.

#include "Verrin/app/outline/OutlineCardFace.h"
#include "Verrin/rendering/LinkTarget.h"
#include "Verrin/rendering/Theme.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace verrin {

class OutlineCards : public QWidget {
    Q_OBJECT
public:
    // Page pixels at zoom 1 (the outline's line is one pixel at any zoom).
    static constexpr double minimumColumnWidth = 200;
    static constexpr double spacing = 16;
    static constexpr double minimumHeight = 112;
    static constexpr double padding = 18;
    static constexpr double cornerRadius = 18;
    static constexpr double iconHeight = 36;

    OutlineCards(std::vector<OutlineCardFace> faces, const Theme& theme, double zoom, QWidget* parent = nullptr);
    ~OutlineCards() override;

    int count() const { return int(m_faces.size()); }
    const OutlineCardFace& face(int index) const { return m_faces[size_t(index)]; }
    // Where the card stands in this widget at its present width.
    QRect cardRect(int index) const;
    int columnCount() const;
    std::optional<int> hovered() const { return m_hovered; }
    // The card's menu; none for a card without an address.
    std::unique_ptr<QMenu> menu(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void opened(const URL& url);
    void openedIn(const URL& url, LinkTarget target);
    // The address under the pointer, or none when it left the links.
    void hoveredLink(const std::optional<URL>& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Fonts;
    double z(double length) const { return length * m_zoom; }
    int columns(int width) const;
    // The cards' rectangles at `width`, kept until the width changes.
    const std::vector<QRect>& placed(int width) const;
    int cardHeight(const OutlineCardFace& face, double width) const;
    void paintCard(QPainter& painter, const OutlineCardFace& face, const QRect& rect, bool hovered) const;
    void paintIcon(QPainter& painter, const OutlineCardFace& face, const QRectF& frame) const;
    // The card with an address under `point`, inside its rounded corners.
    std::optional<int> linkAt(const QPoint& point) const;
    void setHovered(std::optional<int> index);

    std::vector<OutlineCardFace> m_faces;
    Theme m_theme;
    double m_zoom;
    std::unique_ptr<Fonts> m_fonts;
    mutable int m_placedWidth = -1;
    mutable std::vector<QRect> m_placed;
    std::optional<int> m_hovered;
    std::optional<int> m_pressed;
};

}  // namespace verrin
