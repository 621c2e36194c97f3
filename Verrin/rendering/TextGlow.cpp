#include "Verrin/rendering/TextGlow.h"

#include "Verrin/rendering/TextAttributes.h"

#include <QPaintDevice>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace verrin {

namespace {

// Blurred lines kept at most, in bytes: a long page's lines would otherwise
// hold a large image each for as long as the page is shown.
constexpr qsizetype glowCacheBytes = 32 * 1024 * 1024;
// Three box passes spread a pixel this many radii out.
constexpr int boxPasses = 3;
// The widest blur drawn; a theme's radius times a large zoom would
// otherwise make every line's blur cost grow without bound.
constexpr int maxBoxRadius = 40;

// One box pass along rows (step 1) or columns (step = width) of 32-bit pixels.
void boxPass(QRgb* pixels, int count, int lines, int step, int lineStep, int radius)
{
    std::vector<QRgb> source(size_t(count), 0);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        QRgb* start = pixels + qsizetype(l) * lineStep;
        for (int i = 0; i < count; ++i)
            source[size_t(i)] = start[qsizetype(i) * step];
        int sums[4] = {0, 0, 0, 0};
        const auto add = [&sums](QRgb pixel, int sign) {
            sums[0] += sign * qAlpha(pixel);
            sums[1] += sign * qRed(pixel);
            sums[2] += sign * qGreen(pixel);
            sums[3] += sign * qBlue(pixel);
        };
        for (int i = 0; i < std::min(radius, count); ++i)
            add(source[size_t(i)], 1);
        for (int i = 0; i < count; ++i) {
            if (i + radius < count)
                add(source[size_t(i + radius)], 1);
            if (i - radius - 1 >= 0)
                add(source[size_t(i - radius - 1)], -1);
            const auto mean = [window](int sum) { return (sum + window / 2) / window; };
            start[qsizetype(i) * step] = qRgba(mean(sums[1]), mean(sums[2]), mean(sums[3]), mean(sums[0]));
        }
    }
}

// `point` moved to the nearest device pixel, halves downwards. Qt rounds
// an image's place half away from zero, so a glow above the device's top
// edge would stand a pixel off from the same glow below it, and the strips
// of one page painted apart would not meet.
QPointF onPixels(const QPainter& painter, QPointF point)
{
    const QTransform& transform = painter.transform();
    if (transform.type() > QTransform::TxTranslate)
        return point;
    const QPointF device = transform.map(point);
    return QPointF(std::floor(device.x() + 0.5), std::floor(device.y() + 0.5)) - QPointF(transform.dx(), transform.dy());
}

}  // namespace

void blurImage(QImage& image, int radius)
{
    radius = std::clamp(radius, 0, maxBoxRadius);
    if (radius == 0 || image.isNull())
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const int stride = int(image.bytesPerLine() / 4);
    for (int pass = 0; pass < boxPasses; ++pass) {
        boxPass(pixels, image.width(), image.height(), 1, stride, radius);
        boxPass(pixels, image.height(), image.width(), stride, 1, radius);
    }
}

TextGlow::TextGlow() : m_lines(glowCacheBytes) {}

std::optional<TextGlow::Look> TextGlow::lookOf(const QTextBlock& block)
{
    // The renderer gives every run of a glowing page the same glow.
    QTextCharFormat format = block.charFormat();
    if (auto first = block.begin(); !first.atEnd())
        format = first.fragment().charFormat();
    if (!format.hasProperty(TextProperty::shadowColor))
        return std::nullopt;
    return Look{format.colorProperty(TextProperty::shadowColor), format.doubleProperty(TextProperty::shadowBlur)};
}

void TextGlow::forget(const QTextBlock& block)
{
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        m_lines.remove(Key{block.blockNumber(), i});
}

TextGlow::Line* TextGlow::line(QPainter& painter, const QTextBlock& block, int index, const Look& look)
{
    const Key key{block.blockNumber(), index};
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // A line moved to a screen of another pixel scale is made again.
    if (Line* cached = m_lines.object(key); cached && cached->image.devicePixelRatio() == scale)
        return cached;
    const QTextLine textLine = block.layout()->lineAt(index);
    // The blur's radius, in device pixels, as the radius of each box pass.
    const int radius = std::clamp(int(std::lround(look.blur * scale / 2)), 0, maxBoxRadius);
    const double margin = boxPasses * radius / scale;
    const QRectF rect = textLine.naturalTextRect().adjusted(-margin, -margin, margin, margin);
    const QSize size = (rect.size() * scale).toSize().expandedTo(QSize(1, 1));
    auto line = std::make_unique<Line>(Line{QImage(size, QImage::Format_ARGB32_Premultiplied), rect.topLeft()});
    line->image.fill(Qt::transparent);
    {
        QPainter glyphs(&line->image);
        glyphs.scale(scale, scale);
        glyphs.translate(-rect.topLeft());
        textLine.draw(&glyphs, QPointF(0, 0));
        // Only the glyphs' shape is kept, all in the glow's colour.
        glyphs.resetTransform();
        glyphs.setCompositionMode(QPainter::CompositionMode_SourceIn);
        glyphs.fillRect(line->image.rect(), look.color);
    }
    blurImage(line->image, radius);
    line->image.setDevicePixelRatio(scale);
    const qsizetype cost = line->image.sizeInBytes();
    Line* kept = line.get();
    return m_lines.insert(key, line.release(), cost) ? kept : nullptr;
}

void TextGlow::paint(QPainter& painter, const QTextBlock& block, const Look& look, const QRectF& clip)
{
    const QTextLayout& layout = *block.layout();
    const double reach = boxPasses * maxBoxRadius;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QRectF rect = layout.lineAt(i).naturalTextRect().translated(layout.position());
        if (clip.isValid() && !rect.adjusted(-reach, -reach, reach, reach).intersects(clip))
            continue;
        // A line larger than the whole cache is drawn without its glow.
        if (const Line* glow = line(painter, block, i, look))
            painter.drawImage(onPixels(painter, layout.position() + glow->offset), glow->image);
    }
}

}  // namespace verrin
