/*
 * Reads the alignment text into one fraction per axis, then builds the matrix that scales a view
 * box and shifts it by that fraction of the space left over.
 */
#include "svg/AspectRatio.h"

#include "svg/Words.h"

#include <algorithm>

namespace verrin::svg {

namespace {

// 0, 0.5 or 1 when the word holds the axis letter followed by "min", "mid"
// or "max"; none otherwise.
std::optional<double> alignFraction(QStringView word, QChar axis)
{
    static const struct {
        QStringView name;
        double fraction;
    } aligns[] = {{u"min", 0}, {u"mid", 0.5}, {u"max", 1}};
    // Looks inside the word, which the caller has lowercased: "xmidymax" gives 0.5 for x and 1 for
    // y.
    for (const auto& align : aligns)
        if (word.contains(QString(axis) + align.name.toString()))
            return align.fraction;
    return std::nullopt;
}

}  // namespace

AspectRatio AspectRatio::parse(std::optional<QStringView> text)
{
    const std::vector<QStringView> words = splitWords(text.value_or(QStringView()));
    AspectRatio aspect;
    if (words.empty())
        return aspect;
    if (words[0] == u"none") {
        aspect.none = true;
        return aspect;
    }
    const QString first = words[0].toString().toLower();
    aspect.x = alignFraction(first, u'x').value_or(0.5);
    aspect.y = alignFraction(first, u'y').value_or(0.5);
    aspect.slice = words.size() > 1 && words[1] == u"slice";
    return aspect;
}

QTransform viewBoxTransform(const QRectF& viewBox, const QRectF& viewport, const AspectRatio& aspect)
{
    double sx = viewport.width() / viewBox.width();
    double sy = viewport.height() / viewBox.height();
    // A 100 by 50 view box in a 200 by 200 viewport has scales 2 and 4; meet takes 2, slice takes
    // 4.
    if (!aspect.none)
        sx = sy = aspect.slice ? std::max(sx, sy) : std::min(sx, sy);
    // The view box origin lands on the viewport origin before alignment. Under slice the leftover
    // is negative: in that example 200 - 400, so mid shifts x by -100.
    const double tx = viewport.x() - sx * viewBox.x() + (aspect.none ? 0 : aspect.x * (viewport.width() - sx * viewBox.width()));
    const double ty = viewport.y() - sy * viewBox.y() + (aspect.none ? 0 : aspect.y * (viewport.height() - sy * viewBox.height()));
    return QTransform(sx, 0, 0, sy, tx, ty);
}

}  // namespace verrin::svg
