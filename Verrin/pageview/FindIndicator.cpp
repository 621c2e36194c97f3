/*
 * Draws fading rounded marks over a range of text, on a transparent child widget laid over the
 * text view's viewport. The character range becomes line rectangles once, in document coordinates;
 * each paint shifts them by the scroll bars' present values, so scrolling needs a repaint but no
 * new rectangles. A single-shot timer starts the fade, the fade's values drive the opacity, and
 * its end deletes the widget.
 */
#include "Verrin/pageview/FindIndicator.h"

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/PageHighlights.h"
#include "Verrin/rendering/PageLayout.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace verrin {
namespace {

// How far the mark reaches beyond the letters, and how round its corners are.
constexpr double markOutset = 3;
constexpr double markRadius = 4;

// The rectangles of the lines that hold [from, to), in document coordinates.
std::vector<QRectF> lineRects(LinkTextView& view, int from, int to)
{
    std::vector<QRectF> rects;
    PageLayout* layout = view.pageLayout();
    if (!layout || from >= to)
        return rects;
    // The loop below reads finished lines, so the layout has to reach `to` before any block is
    // looked at.
    layout->ensureLayout(to);
    for (QTextBlock block = view.document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const QTextLayout* text = block.layout();
        for (int index = 0; index < text->lineCount(); ++index) {
            const QTextLine line = text->lineAt(index);
            // Each line keeps only its share of the range, counted from the block's start. For
            // [105, 130) in a block at 100 with lines of 20 characters, the first line gives 5 to
            // 20 and the second 20 to 30.
            const int start = std::max(from - block.position(), line.textStart());
            const int end = std::min(to - block.position(), line.textStart() + line.textLength());
            if (start >= end)
                continue;
            const double left = line.cursorToX(start);
            const double right = line.cursorToX(end);
            // In right-to-left text the end lies left of the start, hence the smaller x and the
            // absolute width.
            rects.emplace_back(QPointF(std::min(left, right), line.y()) + text->position(),
                QSizeF(std::abs(right - left), line.height()));
        }
    }
    return rects;
}

}  // namespace

FindIndicator* FindIndicator::show(LinkTextView& view, int from, int to)
{
    // Deleting the older mark also ends its timer and fade, which are bound to it.
    for (FindIndicator* shown : view.viewport()->findChildren<FindIndicator*>(QString(), Qt::FindDirectChildrenOnly))
        delete shown;
    auto* indicator = new FindIndicator(view, lineRects(view, from, to));
    indicator->QWidget::show();
    indicator->raise();
    return indicator;
}

FindIndicator::FindIndicator(LinkTextView& view, std::vector<QRectF> rects)
    : QWidget(view.viewport()), m_view(view), m_rects(std::move(rects))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(view.viewport()->rect());
    // No Qt layout manages this child, so the filter is what keeps it as large as the viewport.
    view.viewport()->installEventFilter(this);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(view.horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    m_fade.setDuration(int(fadeFor.count()));
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    QTimer::singleShot(shownFor, this, [this] { m_fade.start(); });
}

bool FindIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view.viewport() && event->type() == QEvent::Resize)
        setGeometry(m_view.viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void FindIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QPointF scroll(m_view.horizontalScrollBar()->value(), m_view.verticalScrollBar()->value());
    // The current match's colours, the brightest of the page's marks.
    const QTextCharFormat format = PageHighlights::format(PageHighlights::Layer::currentMatch);
    QPainterPath marks;
    // With the page scrolled down by 420, a line at y 500 is marked from 79: 80 in the viewport,
    // less the 1 pixel of outset.
    for (const QRectF& rect : m_rects)
        marks.addRoundedRect(rect.translated(-scroll).adjusted(-markOutset, -1, markOutset, 1), markRadius, markRadius);
    QColor fill = format.background().color();
    fill.setAlphaF(0.55f);
    painter.fillPath(marks, fill);
    painter.setPen(QPen(fill.darker(130), 1));
    painter.drawPath(marks);
}

}  // namespace verrin
