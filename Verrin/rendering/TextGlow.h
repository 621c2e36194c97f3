#pragma once

// The soft halo some themes put behind their text: each line drawn once
// into a small offscreen image in the glow's colour, blurred, and kept in a
// cache bounded by its size, so scrolling repaints only copy it.

#include <QCache>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTextBlock>

#include <optional>

namespace verrin {

class TextGlow {
public:
    TextGlow();

    // The glow of a block's runs: their colour and blur radius, or none.
    struct Look {
        QColor color;
        double blur = 0;
    };
    static std::optional<Look> lookOf(const QTextBlock& block);

    // Paints the glow of the block's lines that meet `clip` (page coordinates).
    void paint(QPainter& painter, const QTextBlock& block, const Look& look, const QRectF& clip);
    // The block was laid out again: its lines' images are stale.
    void forget(const QTextBlock& block);
    void clear() { m_lines.clear(); }

private:
    struct Key {
        int block = 0;
        int line = 0;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) { return qHashMulti(seed, key.block, key.line); }
    };
    // A blurred line and where its top left stands relative to the line's block layout.
    struct Line {
        QImage image;  // at the pixel scale it was made for
        QPointF offset;
    };
    Line* line(QPainter& painter, const QTextBlock& block, int index, const Look& look);

    QCache<Key, Line> m_lines;
};

// Blurs a premultiplied image in place: three box passes of `radius`, close to a Gaussian.
void blurImage(QImage& image, int radius);

}  // namespace verrin
