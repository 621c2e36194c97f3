/*
 * Lays out, places and paints the completer's suggestions over a tab, and reports the one clicked.
 * New results go through refresh, which places the panel before showing it; placing sets the
 * width, lays the rows out for it and takes the height from them. Painting and hit testing then
 * read the stored rows, so these have to be laid out again when the width or the results change.
 * Changes to the tab or the anchor arrive through an event filter and place a visible panel anew,
 * while a change of selection just repaints.
 */
#include "Verrin/app/toolbar/SuggestionPanel.h"

#include "Verrin/app/common/Tints.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/history/SnippetText.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace verrin {
namespace {

using Suggestion = AddressCompleter::Suggestion;

// The list: its widest, the space around it in the panel (above and at the
// sides), inside it, and between its rows.
constexpr int maxListWidth = 640;
constexpr int panelTopInset = 6;
constexpr int panelSideInset = 16;
constexpr int listInset = 6;
constexpr int rowSpacing = 2;
constexpr qreal listCornerRadius = 18;
// A row: its padding, corners, icon, and the gaps between its parts.
constexpr int rowHorizontalPadding = 10;
constexpr int rowVerticalPadding = 7;
constexpr qreal rowCornerRadius = 9;
constexpr int iconWidth = 16;
constexpr int rowIconGap = 10;
constexpr int addressGap = 8;
constexpr int lineGap = 2;
constexpr int maxSnippetLines = 2;
constexpr qreal selectionOpacity = 0.22;
// The address and snippet are set a little smaller than the title.
constexpr qreal calloutScale = 0.92;

QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont calloutFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * calloutScale);
    return font;
}

// Layout and painting both take the first line's height from here, so that a snippet is drawn
// where room was made for it.
int firstLineHeight(const QFont& base)
{
    return std::max(QFontMetrics(titleFont(base)).height(), QFontMetrics(calloutFont(base)).height());
}

// The width `text` takes on one line, rounded up so that it is never elided.
int naturalWidth(const QFont& font, const QString& text)
{
    // One more than the ceiling: an advance of 41.2 gives 43.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

int listWidthIn(int panelWidth)
{
    return std::max(0, std::min(maxListWidth, panelWidth - 2 * panelSideInset));
}

// The snippet's text with the matched words in bold and the primary colour.
std::shared_ptr<QTextLayout> snippetLayout(const QString& snippet, const QFont& base, const QPalette& palette)
{
    const QList<SnippetPiece> pieces = snippetPieces(snippet);
    // Without pieces there is no layout, and layOutRows treats the row as one without a snippet.
    if (pieces.isEmpty())
        return nullptr;
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const SnippetPiece& piece : pieces) {
        QTextCharFormat format;
        format.setForeground(tintColor(piece.emphasized ? Tint::standard : Tint::secondary, palette));
        if (piece.emphasized)
            format.setFontWeight(QFont::Bold);
        // The range starts at the length of the text so far, so it has to be added before the
        // piece is: pieces of 4 and 3 characters give ranges starting at 0 and 4.
        formats.append({int(text.size()), int(piece.text.size()), format});
        text += piece.text;
    }
    auto layout = std::make_shared<QTextLayout>(text, calloutFont(base));
    layout->setFormats(formats);
    return layout;
}

void paintStar(QPainter& painter, const QRectF& box, const QColor& color)
{
    QPolygonF star;
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2, inner = outer * 0.45;
    // Ten corners 36 degrees apart, outer and inner in turn, the first straight up because y grows
    // downwards. In a box 16 wide the radii are 8 and 3.6.
    for (int point = 0; point < 10; ++point) {
        const qreal angle = -M_PI / 2 + point * M_PI / 5;
        const qreal radius = point % 2 ? inner : outer;
        star << centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(star);
}

void paintClock(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.setPen(QPen(color, 1.4));
    painter.setBrush(Qt::NoBrush);
    const QRectF face = box.adjusted(1.5, 1.5, -1.5, -1.5);
    painter.drawEllipse(face);
    const QPointF centre = face.center();
    painter.drawLine(centre, centre + QPointF(0, -face.height() * 0.32));
    painter.drawLine(centre, centre + QPointF(face.width() * 0.24, 0));
}

void paintMagnifier(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF lens(box.left() + 1.5, box.top() + 1.5, box.width() * 0.6, box.height() * 0.6);
    painter.drawEllipse(lens);
    // The handle starts on the lens's rim at 45 degrees, so both offsets are the radius times the
    // root of one half: in a box of 16 the radius is 4.8 and the reach about 3.4.
    const qreal reach = lens.width() / 2 * std::sqrt(0.5);
    painter.drawLine(lens.center() + QPointF(reach, reach), box.bottomRight() - QPointF(1.5, 1.5));
}

}  // namespace

QRect suggestionPanelFrame(int tabWidth, const std::optional<QRect>& anchor, int height)
{
    const int width = std::min(tabWidth, SuggestionPanel::maxWidth);
    const int centre = anchor ? anchor->left() + anchor->width() / 2 : tabWidth / 2;
    // In a tab 1000 wide the panel takes 672, so left stays between 0 and 328: an anchor centred
    // at 200 would give -136 and yields 0, one centred at 900 would give 564 and yields 328.
    const int left = std::max(0, std::min(centre - width / 2, tabWidth - width));
    // The gap under the anchor equals the gap above it.
    const int top = anchor ? anchor->bottom() + 1 + anchor->top() : 0;
    return QRect(left, top, width, std::max(1, height));
}

SuggestionPanel::SuggestionPanel(AddressCompleter& completer, QWidget* tab)
    : QWidget(tab)
    , m_completer(completer)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    tab->installEventFilter(this);
    connect(&m_completer, &AddressCompleter::resultsChanged, this, &SuggestionPanel::refresh);
    // The selection does not affect the rows' geometry, so a repaint without a new layout is
    // enough.
    connect(&m_completer, &AddressCompleter::selectedIndexChanged, this, qOverload<>(&QWidget::update));
    hide();
}

void SuggestionPanel::setAnchor(QWidget* anchor)
{
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    m_anchor = anchor;
    if (m_anchor)
        m_anchor->installEventFilter(this);
    // A hidden panel can wait, since refresh places it before showing it.
    if (isVisible())
        place();
}

void SuggestionPanel::refresh()
{
    if (m_completer.results().isEmpty()) {
        m_pressedRow.reset();
        hide();
        return;
    }
    place();
    show();
    raise();
    update();
}

void SuggestionPanel::place()
{
    const QWidget* tab = parentWidget();
    // The rows are laid out for the panel's width; the frame decides where.
    resize(std::min(tab->width(), maxWidth), height());
    layOutRows();
    std::optional<QRect> anchor;
    // A hidden anchor counts as none. A visible one has to lie inside the tab, because mapTo needs
    // an ancestor of the widget.
    if (m_anchor && m_anchor->isVisible())
        anchor = QRect(m_anchor->mapTo(tab, QPoint(0, 0)), m_anchor->size());
    setGeometry(suggestionPanelFrame(tab->width(), anchor, panelTopInset + m_listHeight));
}

QRect SuggestionPanel::listRect() const
{
    const int listWidth = listWidthIn(width());
    return QRect((width() - listWidth) / 2, panelTopInset, listWidth, m_listHeight);
}

void SuggestionPanel::layOutRows()
{
    m_rows.clear();
    const int listWidth = listWidthIn(width());
    const int left = (width() - listWidth) / 2 + listInset;
    const int rowWidth = listWidth - 2 * listInset;
    // At the full panel width of 672 the list is 640 wide, a row 628 and its text column 582. In a
    // very narrow tab the column stops at 0 instead of turning negative.
    const int textWidth = std::max(0, rowWidth - 2 * rowHorizontalPadding - iconWidth - rowIconGap);
    const int calloutLine = QFontMetrics(calloutFont(font())).height();
    int top = panelTopInset + listInset;
    for (const Suggestion& entry : m_completer.results()) {
        Row row;
        int height = firstLineHeight(font());
        if (entry.snippet)
            row.snippet = snippetLayout(*entry.snippet, font(), palette());
        if (row.snippet) {
            row.snippet->beginLayout();
            // Lines are made until the text runs out or maxSnippetLines is reached; what is left
            // of the snippet is never drawn. They are spaced by the callout font's height, the
            // measure that the row's height and the clip in paintRow also use.
            for (QTextLine line = row.snippet->createLine(); line.isValid(); line = row.snippet->createLine()) {
                line.setLineWidth(textWidth);
                line.setPosition(QPointF(0, row.snippetLines * calloutLine));
                if (++row.snippetLines == maxSnippetLines)
                    break;
            }
            row.snippet->endLayout();
            height += lineGap + row.snippetLines * calloutLine;
        }
        row.frame = QRect(left, top, rowWidth, height + 2 * rowVerticalPadding);
        top += row.frame.height() + rowSpacing;
        m_rows.append(std::move(row));
    }
    // The loop adds a spacing after the last row too, which is taken off here. Two rows 30 high
    // move top from 12 to 76, so the rows take 62 and the list 74.
    const int rowsHeight = m_rows.isEmpty() ? 0 : top - rowSpacing - (panelTopInset + listInset);
    m_listHeight = rowsHeight + 2 * listInset;
}

QRect SuggestionPanel::rowRect(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].frame : QRect();
}

// A point in the spacing between two rows or in the list's inset belongs to no row.
std::optional<int> SuggestionPanel::rowAt(QPoint point) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].frame.contains(point))
            return row;
    return std::nullopt;
}

bool SuggestionPanel::eventFilter(QObject* watched, QEvent* event)
{
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    // While the panel is hidden these events are ignored. They are passed on in any case, so the
    // tab and the anchor still handle them themselves.
    if (moved && (watched == parent() || watched == m_anchor) && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void SuggestionPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath list;
    // Moved in by half a point so that the border, one point wide and centred on the path, stays
    // inside the list's rectangle.
    list.addRoundedRect(QRectF(listRect()).adjusted(0.5, 0.5, -0.5, -0.5), listCornerRadius, listCornerRadius);
    painter.fillPath(list, palette().color(QPalette::Window));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.15);
    painter.setPen(QPen(border, 1));
    painter.drawPath(list);
    const QList<Suggestion>& results = m_completer.results();
    // Bounded by both lists, so that a paint between a change of the results and the next layout
    // reads past the end of neither.
    for (int index = 0; index < m_rows.size() && index < results.size(); ++index)
        paintRow(painter, index, results[index], m_rows[index]);
}

void SuggestionPanel::paintRow(QPainter& painter, int index, const Suggestion& entry, const Row& row) const
{
    if (m_completer.selectedIndex() == index) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(selectionOpacity);
        QPainterPath background;
        background.addRoundedRect(QRectF(row.frame), rowCornerRadius, rowCornerRadius);
        painter.fillPath(background, tint);
    }
    const QRect content = row.frame.adjusted(rowHorizontalPadding, rowVerticalPadding, -rowHorizontalPadding,
        -rowVerticalPadding);
    const int lineHeight = firstLineHeight(font());
    const QRectF icon(content.left(), content.top() + (lineHeight - iconWidth) / 2.0, iconWidth, iconWidth);
    const QColor secondary = tintColor(Tint::secondary, palette());
    switch (entry.kind) {
    case Suggestion::Kind::bookmark: paintStar(painter, icon, tintColor(Tint::yellow, palette())); break;
    case Suggestion::Kind::history: paintClock(painter, icon, secondary); break;
    case Suggestion::Kind::search: paintMagnifier(painter, icon, secondary); break;
    }

    const int textLeft = content.left() + iconWidth + rowIconGap;
    // QRect's right() is the last column inside the rectangle, hence the 1 added here and below.
    const int textWidth = content.right() + 1 - textLeft;
    const QFont title = titleFont(font());
    const QFont callout = calloutFont(font());
    const QFontMetrics titleMetrics(title);
    const QFontMetrics calloutMetrics(callout);
    const QString address = shortAddress(entry.url);
    // The title takes what it needs, leaving the address at least a share.
    const int addressRoom = std::min(naturalWidth(callout, address), textWidth * 2 / 5);
    const int titleWidth = std::min(naturalWidth(title, entry.title), std::max(0, textWidth - addressRoom - addressGap));
    // Centres the title in the first line; the address shares its baseline although its font is
    // smaller. A line of 20 with ascent 15 and descent 4 puts the baseline 15 below the top.
    const int baseline = content.top() + (lineHeight + titleMetrics.ascent() - titleMetrics.descent()) / 2;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(title);
    painter.drawText(textLeft, baseline, titleMetrics.elidedText(entry.title, Qt::ElideRight, titleWidth));
    const int addressLeft = textLeft + titleWidth + addressGap;
    painter.setPen(secondary);
    painter.setFont(callout);
    painter.drawText(addressLeft, baseline,
        calloutMetrics.elidedText(address, Qt::ElideMiddle, std::max(0, content.right() + 1 - addressLeft)));

    if (row.snippet) {
        const QPointF origin(textLeft, content.top() + lineHeight + lineGap);
        painter.save();
        // Cuts off what is wider than the text column, such as a long word that cannot be broken.
        // The save and restore around it keep the clip from the next rows.
        painter.setClipRect(QRectF(origin, QSizeF(textWidth, row.snippetLines * calloutMetrics.height())));
        row.snippet->draw(&painter, origin);
        painter.restore();
    }
}

void SuggestionPanel::mousePressEvent(QMouseEvent* event)
{
    // A press with another button, or outside the rows, forgets an earlier one.
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
}

void SuggestionPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<int> pressed = std::exchange(m_pressedRow, std::nullopt);
    // The release has to fall on the row that was pressed, so moving off it before letting go
    // cancels the click.
    if (!pressed || event->button() != Qt::LeftButton || rowAt(event->position().toPoint()) != pressed)
        return;
    // The entry is looked up at the release; if the completer has none for that row, nothing is
    // emitted.
    if (const std::optional<Suggestion> entry = m_completer.suggestion(*pressed))
        Q_EMIT chosen(entry->url);
}

}  // namespace verrin
