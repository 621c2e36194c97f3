/*
 * Lays out, paints and handles the mouse for a grid of cards in a single widget, with no child
 * widget per card. Everything rests on placed(), which works out the card rectangles for a width
 * and keeps them: the height asked for by layouts, painting and hit testing all read the same
 * rectangles. Mouse events go through linkAt(), which finds only cards with an address, and end in
 * signals; the widget opens nothing itself. cardHeight() and paintCard() go through the same texts
 * in the same order and have to be changed together.
 */
#include "Verrin/app/outline/OutlineCards.h"

#include "Verrin/app/outline/WrappedLines.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace verrin {

namespace {

// Sizes in page pixels at zoom 1.
constexpr double titleSize = 19;
constexpr double descriptionSize = 14;
constexpr double hostSize = 12;
constexpr double emojiSize = 28;
constexpr double symbolSize = 24;
constexpr double tileCornerRadius = 9;
constexpr double lineGap = 6;
constexpr int descriptionLines = 3;
// The card's background, the fill colour this opaque, and its outline.
constexpr double restingFill = 0.07;
constexpr double hoveredFill = 0.14;
constexpr double outlineOpacity = 0.6;

// The table is indexed by the enumerator's value, so its order must be that of TileColor. A colour
// added there needs tileColorCount and this table to grow with it, or the index runs past the end.
QColor tileColor(OutlineCardFace::TileColor color)
{
    static const std::array<QColor, OutlineCardFace::tileColorCount> colors{
        QColor(0xFF, 0x95, 0x00),  // orange
        QColor(0xFF, 0x2D, 0x55),  // pink
        QColor(0xAF, 0x52, 0xDE),  // purple
        QColor(0x00, 0x7A, 0xFF),  // blue
        QColor(0x30, 0xB0, 0xC7),  // teal
        QColor(0x34, 0xC7, 0x59),  // green
        QColor(0x58, 0x56, 0xD6),  // indigo
        QColor(0xFF, 0x3B, 0x30),  // red
        QColor(0x00, 0xC7, 0xBE),  // mint
        QColor(0xA2, 0x84, 0x5E),  // brown
    };
    return colors[size_t(color)];
}

// Scales the opacity the colour already has instead of replacing it: a colour at 0.5 with a factor
// of 0.14 ends at 0.07.
QColor withAlpha(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

}  // namespace

struct OutlineCards::Fonts {
    QFont title, description, host, emoji, letter;
};

OutlineCards::OutlineCards(std::vector<OutlineCardFace> faces, const Theme& theme, double zoom, QWidget* parent)
    : QWidget(parent)
    , m_faces(std::move(faces))
    , m_theme(theme)
    , m_zoom(zoom)
    , m_fonts(new Fonts{theme.font(std::nullopt, false, z(titleSize), QFont::Bold),
          theme.font(std::nullopt, false, z(descriptionSize), QFont::Normal),
          theme.font(std::nullopt, false, z(hostSize), QFont::Normal),
          Theme::fontForFamilies(QStringLiteral("system-ui"), z(emojiSize), QFont::Normal),
          Theme::fontForFamilies(QStringLiteral("system-ui"), z(titleSize), QFont::Bold)})
{
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), since a narrower grid has fewer columns and so more
    // rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Defaulted here, below the definition of Fonts, because an owned Fonts can be deleted only where
// the type is complete.
OutlineCards::~OutlineCards() = default;

int OutlineCards::columns(int width) const
{
    // n columns need n widths and n - 1 gaps; adding one gap to the total lets it be divided by
    // width plus gap. With a minimum of 200 and a gap of 20, for instance, 640 gives 660 / 220 = 3
    // columns. A grid too narrow for one still gets one.
    return std::max(1, int(std::floor((width + z(spacing)) / (z(minimumColumnWidth) + z(spacing)))));
}

int OutlineCards::columnCount() const
{
    return columns(width());
}

// Adds up what paintCard() will draw, with the same fonts, gaps and line limits; a difference
// between the two would leave text outside the card or empty room below it.
int OutlineCards::cardHeight(const OutlineCardFace& face, double width) const
{
    const double inner = std::max(width - 2 * z(padding), 1.0);
    double height = z(padding) + z(iconHeight);
    const auto add = [&](const QFont& font, const QString& text, int maxLines) {
        const auto lines = wrappedLines(text, font, inner, maxLines);
        height += z(lineGap) + double(lines.size()) * QFontMetricsF(font).lineSpacing();
    };
    add(m_fonts->title, face.title, 0);
    if (!face.description.isEmpty())
        add(m_fonts->description, face.description, descriptionLines);
    if (face.hostLine)
        add(m_fonts->host, *face.hostLine, 1);
    height += z(padding);
    // Rounded up, so that a fraction of a pixel is not taken from the last line.
    return int(std::ceil(std::max(height, z(minimumHeight))));
}

// Keeps the rectangles of one width only. The returned reference is to that store, so a call with
// another width changes what an earlier caller still holds.
const std::vector<QRect>& OutlineCards::placed(int width) const
{
    if (width == m_placedWidth)
        return m_placed;
    m_placedWidth = width;
    m_placed.clear();
    const int columnTotal = columns(width);
    const double gap = z(spacing);
    // Kept at 1 or more, so that a very small widget does not give columns of negative width.
    const double columnWidth = std::max((width - (columnTotal - 1) * gap) / columnTotal, 1.0);
    double top = 0;
    for (size_t first = 0; first < m_faces.size(); first += size_t(columnTotal)) {
        int rowHeight = 0;
        for (size_t i = first; i < std::min(m_faces.size(), first + size_t(columnTotal)); ++i) {
            const double left = double(i - first) * (columnWidth + gap);
            const int height = cardHeight(m_faces[i], columnWidth);
            // The width is the distance between the rounded edges, not a rounded width, so that
            // errors do not add up along a row. With columns of 100.4 and a gap of 10, the second
            // runs from 110.4 to 210.8, placed as 110 to 211 and 101 wide.
            m_placed.emplace_back(int(std::round(left)), int(std::round(top)), int(std::round(left + columnWidth)) - int(std::round(left)), height);
            rowHeight = std::max(rowHeight, height);
        }
        // Cards keep their own heights; the next row starts below the tallest one.
        top += rowHeight + gap;
    }
    return m_placed;
}

// The index must be that of an existing card, as it is not checked.
QRect OutlineCards::cardRect(int index) const
{
    return placed(width())[size_t(index)];
}

int OutlineCards::heightForWidth(int width) const
{
    // The last card need not reach lowest, as a neighbour in its row can be taller.
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1 added. Without
    // cards the height is 0.
    int bottom = 0;
    for (const QRect& rect : placed(width))
        bottom = std::max(bottom, rect.bottom() + 1);
    return bottom;
}

// The size of a grid one column wide.
QSize OutlineCards::sizeHint() const
{
    const int width = int(z(minimumColumnWidth));
    return {width, heightForWidth(width)};
}

QSize OutlineCards::minimumSizeHint() const
{
    return {int(z(minimumColumnWidth) / 2), 0};
}

void OutlineCards::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRect>& rects = placed(width());
    // Cards outside the area to repaint are skipped, so a hover change that updates two cards does
    // not draw the whole grid.
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].intersects(event->rect()))
            paintCard(painter, m_faces[i], rects[i], m_hovered == int(i));
}

void OutlineCards::paintCard(QPainter& painter, const OutlineCardFace& face, const QRect& rect, bool hovered) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), z(cornerRadius), z(cornerRadius));
    painter.fillPath(shape, withAlpha(m_theme.resolved(m_theme.fill), hovered ? hoveredFill : restingFill));
    // A one-pixel line just inside the card's edge.
    QPainterPath edge;
    // A one-pixel pen is centred on its path, so moving the path in by half a pixel puts the line
    // on whole pixels. The radius shrinks by the same half to keep the curve parallel to the
    // card's edge.
    edge.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), z(cornerRadius) - 0.5, z(cornerRadius) - 0.5);
    painter.strokePath(edge, QPen(withAlpha(m_theme.resolved(m_theme.separator), outlineOpacity), 1));

    const double left = rect.left() + z(padding);
    const double inner = std::max(rect.width() - 2 * z(padding), 1.0);
    double top = rect.top() + z(padding);
    paintIcon(painter, face, QRectF(left, top, inner, z(iconHeight)));
    top += z(iconHeight);
    // Moves `top` down by the gap and then by each line, as cardHeight() counts them. Text limited
    // to one line is also elided to the inner width.
    const auto draw = [&](const QFont& font, const QColor& color, const QString& text, int maxLines) {
        const QFontMetricsF metrics(font);
        top += z(lineGap);
        painter.setFont(font);
        painter.setPen(color);
        for (const QString& line : wrappedLines(text, font, inner, maxLines)) {
            const QString shown = maxLines == 1 ? metrics.elidedText(line, Qt::ElideRight, inner) : line;
            // drawText() takes the baseline at this point, so the ascent is added to the top of
            // the line.
            painter.drawText(QPointF(left, top + metrics.ascent()), shown);
            top += metrics.lineSpacing();
        }
    };
    draw(m_fonts->title, m_theme.resolved(face.url ? m_theme.link : m_theme.text), face.title, 0);
    if (!face.description.isEmpty())
        draw(m_fonts->description, m_theme.resolved(m_theme.secondary), face.description, descriptionLines);
    if (face.hostLine)
        draw(m_fonts->host, m_theme.resolved(m_theme.tertiary), *face.hostLine, 1);
}

// An emoji comes first, even on a card with an address; the tile is left for cards that have an
// address and no emoji.
void OutlineCards::paintIcon(QPainter& painter, const OutlineCardFace& face, const QRectF& frame) const
{
    if (face.emoji) {
        painter.setFont(m_fonts->emoji);
        painter.setPen(m_theme.resolved(m_theme.text));
        painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, *face.emoji);
        return;
    }
    if (!face.url) {
        // Left-aligned lines of text, as a paragraph's symbol.
        const double side = z(symbolSize);
        const QRectF box(frame.left(), frame.center().y() - side / 2, side, side);
        painter.setPen(QPen(m_theme.resolved(m_theme.secondary), std::max(z(2), 1.0), Qt::SolidLine, Qt::RoundCap));
        const std::array<double, 4> lengths{1.0, 0.7, 1.0, 0.55};
        for (size_t i = 0; i < lengths.size(); ++i) {
            // The four lines lie at 0.2, 0.4, 0.6 and 0.8 of the box's height.
            const double y = box.top() + box.height() * (0.2 + 0.2 * double(i));
            painter.drawLine(QPointF(box.left() + 1, y), QPointF(box.left() + 1 + (box.width() - 2) * lengths[i], y));
        }
        return;
    }
    const QRectF tile(frame.left(), frame.top(), z(iconHeight), z(iconHeight));
    const QColor color = tileColor(face.tileColor);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, color.lighter(115));
    gradient.setColorAt(1, color);
    QPainterPath shape;
    shape.addRoundedRect(tile, z(tileCornerRadius), z(tileCornerRadius));
    painter.fillPath(shape, gradient);
    painter.setFont(m_fonts->letter);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter, face.tileLetter);
}

std::optional<int> OutlineCards::linkAt(const QPoint& point) const
{
    const std::vector<QRect>& rects = placed(width());
    for (size_t i = 0; i < rects.size(); ++i) {
        // The cheap test of the rectangle comes first; the rounded shape then rules out the
        // corners, which are inside the rectangle but outside the card as drawn.
        if (!m_faces[i].url || !rects[i].contains(point))
            continue;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rects[i]), z(cornerRadius), z(cornerRadius));
        if (shape.contains(QPointF(point)))
            return int(i);
    }
    return std::nullopt;
}

void OutlineCards::setHovered(std::optional<int> index)
{
    // Moves within one card end here, so they neither repaint nor emit hoveredLink again.
    if (index == m_hovered)
        return;
    // m_hovered changes before the updates, as painting reads it. Both the card left and the card
    // entered need a repaint, since each changes its fill.
    const std::optional<int> left = std::exchange(m_hovered, index);
    if (left)
        update(cardRect(*left));
    if (index)
        update(cardRect(*index));
    setCursor(index ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Leaving a link emits an empty address, which tells listeners that none is hovered any more.
    Q_EMIT hoveredLink(index ? m_faces[size_t(*index)].url : std::nullopt);
}

void OutlineCards::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(linkAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void OutlineCards::leaveEvent(QEvent* event)
{
    // No move event follows once the pointer is outside, so the highlight is cleared here.
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void OutlineCards::mousePressEvent(QMouseEvent* event)
{
    // A press of another button, or beside the links, also forgets an earlier press.
    m_pressed = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : std::nullopt;
    QWidget::mousePressEvent(event);
}

void OutlineCards::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared in one step, so that one press opens at most one link, wherever the
    // release lands.
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    // A click is a press and a release on the same card.
    if (event->button() == Qt::LeftButton && pressed && pressed == linkAt(event->position().toPoint()))
        Q_EMIT opened(*m_faces[size_t(*pressed)].url);
    QWidget::mouseReleaseEvent(event);
}

// None for a card without an address. The caller owns the menu; the actions hold copies of the
// address.
std::unique_ptr<QMenu> OutlineCards::menu(int index)
{
    const std::optional<URL>& url = m_faces[size_t(index)].url;
    if (!url)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    connect(menu->addAction(tr("Open Link in New Tab")), &QAction::triggered, this,
        [this, url = *url] { Q_EMIT openedIn(url, LinkTarget::newTab(false)); });
    connect(menu->addAction(tr("Open Link in New Window")), &QAction::triggered, this,
        [this, url = *url] { Q_EMIT openedIn(url, LinkTarget::newWindow()); });
    return menu;
}

void OutlineCards::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<int> index = linkAt(event->pos());
    if (!index)
        return;
    // exec() returns only when the menu has closed, so the menu lives as long as it is shown and
    // is deleted right after.
    if (const std::unique_ptr<QMenu> shown = menu(*index))
        shown->exec(event->globalPos());
}

}  // namespace verrin
