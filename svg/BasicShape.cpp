/*
 * Turns the text of a basic shape into a path in user space. BasicShape::parse cuts the text into
 * name, arguments and trailing keyword, picks the reference box from the keyword and passes both
 * on to the function for that shape. Each of these places its result relative to the box origin. A
 * shape that cannot be read comes back as none, except in pathShape, which has no failure result.
 */
#include "svg/BasicShape.h"

#include "svg/Length.h"
#include "svg/PathData.h"
#include "svg/TextMeasure.h"
#include "svg/Words.h"

#include <cmath>
#include <vector>

namespace verrin::svg {

namespace {

std::optional<double> resolveLength(QStringView text, double reference, double em)
{
    const std::optional<Length> length = Length::parse(text);
    return length ? std::optional(length->resolved(reference, em)) : std::nullopt;
}

QPointF parsePosition(std::optional<QStringView> text, const QRectF& box, double em)
{
    // Owns the characters the words point into, so it has to live until the coordinates are
    // computed.
    const QString lower = text.value_or(QStringView()).toString().toLower();
    std::vector<QStringView> words = splitWords(lower);
    // Puts the horizontal word first: "top left" becomes left, top, and "top" alone becomes
    // center, top.
    if (!words.empty() && (words[0] == u"top" || words[0] == u"bottom")) {
        const QStringView first = words[0];
        words = {words.size() > 1 ? words[1] : QStringView(u"center"), first};
    }
    const auto word = [&](size_t i) { return i < words.size() ? std::optional(words[i]) : std::nullopt; };
    return {positionCoordinate(word(0), box.x(), box.width(), em, box.x() + box.width() / 2),
            positionCoordinate(word(1), box.y(), box.height(), em, box.y() + box.height() / 2)};
}

// A missing radius counts as closest-side. With distances of 30 left, 70 right and 25 above and
// below, a circle gets 25 and an ellipse 30 by 25; farthest-side makes the circle 70.
std::optional<double> shapeRadius(std::optional<QStringView> word, std::initializer_list<double> sides,
                                  double reference, double em)
{
    if (!word || *word == u"closest-side")
        return std::min(sides);
    if (*word == u"farthest-side")
        return std::max(sides);
    return resolveLength(*word, reference, em);
}

std::optional<BasicShape> ellipse(QStringView arguments, bool circle, const QRectF& box, double em)
{
    QStringView radii = arguments;
    std::optional<QStringView> position;
    // Without radii the arguments begin with "at ", which the search for " at " with its leading
    // blank would miss.
    if (arguments.startsWith(u"at ")) {
        radii = {};
        position = arguments.sliced(3);
    } else if (const qsizetype at = arguments.indexOf(u" at "); at >= 0) {
        radii = arguments.first(at);
        position = arguments.sliced(at + 4);
    }
    if (position) {
        // A second " at " ends the position; what follows it is ignored.
        if (const qsizetype again = position->indexOf(u" at "); again >= 0)
            position = position->first(again);
    }
    const QPointF centre = parsePosition(position, box, em);
    // Absolute values keep the distances positive when the centre lies outside the box.
    const double left = std::abs(centre.x() - box.x()), right = std::abs(box.x() + box.width() - centre.x());
    const double top = std::abs(centre.y() - box.y()), bottom = std::abs(box.y() + box.height() - centre.y());
    const QString lower = radii.toString().toLower();
    const std::vector<QStringView> words = splitWords(lower);
    const auto word = [&](size_t i) { return i < words.size() ? std::optional(words[i]) : std::nullopt; };
    std::optional<double> rx;
    std::optional<double> ry;
    if (circle) {
        if (words.size() > 1)
            return std::nullopt;
        // One reference length for both axes: a 30 by 40 box gives the root of 1250, about 35.4,
        // and a square gives its own side.
        const double reference = std::sqrt((box.width() * box.width() + box.height() * box.height()) / 2);
        rx = ry = shapeRadius(word(0), {left, right, top, bottom}, reference, em);
    } else {
        // An ellipse takes either no radius or one for each axis; a single one is refused.
        if (words.size() != 0 && words.size() != 2)
            return std::nullopt;
        rx = shapeRadius(word(0), {left, right}, box.width(), em);
        ry = shapeRadius(word(1), {top, bottom}, box.height(), em);
    }
    // Written as a negated comparison so that NaN is refused along with negative radii. Zero
    // passes.
    if (!rx || !ry || !(*rx >= 0) || !(*ry >= 0))
        return std::nullopt;
    BasicShape shape;
    shape.path.addEllipse(QRectF(centre.x() - *rx, centre.y() - *ry, 2 * *rx, 2 * *ry));
    return shape;
}

// Shrinks the box by up to four offsets, with corners rounded by one common radius after " round
// ".
std::optional<BasicShape> inset(QStringView arguments, const QRectF& box, double em)
{
    QStringView offsets = arguments;
    std::optional<QStringView> radius;
    if (const qsizetype round = arguments.indexOf(u" round "); round >= 0) {
        offsets = arguments.first(round);
        radius = arguments.sliced(round + 7);
        if (const qsizetype again = radius->indexOf(u" round "); again >= 0)
            radius = radius->first(again);
    }
    const std::vector<QStringView> words = splitWords(offsets);
    if (words.empty() || words.size() > 4)
        return std::nullopt;
    // Missing offsets are filled in from the given ones: two words mean top and bottom, then right
    // and left; with three, the left side repeats the right.
    const QStringView topWord = words[0];
    const QStringView rightWord = words.size() > 1 ? words[1] : words[0];
    const QStringView bottomWord = words.size() > 2 ? words[2] : words[0];
    const QStringView leftWord = words.size() > 3 ? words[3] : rightWord;
    const std::optional<double> top = resolveLength(topWord, box.height(), em);
    const std::optional<double> right = resolveLength(rightWord, box.width(), em);
    const std::optional<double> bottom = resolveLength(bottomWord, box.height(), em);
    const std::optional<double> left = resolveLength(leftWord, box.width(), em);
    if (!top || !right || !bottom || !left)
        return std::nullopt;
    // Offsets that exceed the box leave a size of zero, not a negative one: a width of 100 with 70
    // and 60 taken off gives 0.
    const QRectF inner(box.x() + *left, box.y() + *top, std::max(box.width() - *left - *right, 0.0),
                       std::max(box.height() - *top - *bottom, 0.0));
    double r = 0;
    if (radius) {
        const std::vector<QStringView> radiusWords = splitRadiusWords(*radius);
        // The first radius word serves all corners, and one that cannot be read counts as 0, so
        // the shape survives with square corners.
        if (!radiusWords.empty())
            r = resolveLength(radiusWords[0], box.width(), em).value_or(0);
        // Half the shorter side is the limit: a radius of 15 in an 80 by 20 rectangle becomes 10.
        r = std::min({r, inner.width() / 2, inner.height() / 2});
    }
    BasicShape shape;
    if (r > 0)
        shape.path.addRoundedRect(inner, r);
    else
        shape.path.addRect(inner);
    return shape;
}

// Expects an optional fill rule and then points, separated by commas, each of exactly two lengths.
// One bad point refuses the whole polygon.
std::optional<BasicShape> polygon(QStringView arguments, const QRectF& box, double em)
{
    std::vector<QStringView> items;
    for (QStringView item : arguments.split(u',', Qt::SkipEmptyParts)) {
        // Items of blanks alone are dropped too, which SkipEmptyParts does not do.
        item = trimmedSpace(item);
        if (!item.isEmpty())
            items.push_back(item);
    }
    BasicShape shape;
    if (!items.empty() && (items[0] == u"evenodd" || items[0] == u"nonzero")) {
        shape.fillRule = items[0] == u"evenodd" ? Qt::OddEvenFill : Qt::WindingFill;
        // Removed before the count below, so that the limits apply to points alone.
        items.erase(items.begin());
    }
    if (items.size() < 3 || items.size() > size_t(BasicShape::maxPolygonPoints))
        return std::nullopt;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::vector<QStringView> words = splitWords(items[i]);
        if (words.size() != 2)
            return std::nullopt;
        const std::optional<double> x = resolveLength(words[0], box.width(), em);
        const std::optional<double> y = resolveLength(words[1], box.height(), em);
        if (!x || !y)
            return std::nullopt;
        // Lengths count from the box origin: 5 and 6 in a box at (10, 20) give the point (15, 26).
        const QPointF point(box.x() + *x, box.y() + *y);
        if (i == 0)
            shape.path.moveTo(point);
        else
            shape.path.lineTo(point);
    }
    shape.path.close();
    return shape;
}

BasicShape pathShape(QStringView arguments, const QRectF& box)
{
    BasicShape shape;
    if (const qsizetype comma = arguments.indexOf(u','); comma >= 0) {
        const QStringView prefix = arguments.first(comma);
        // A quote before the first comma means the comma belongs to the path data, so nothing is
        // cut off. Without one, the prefix is taken as the fill rule; winding is already the
        // default and needs no test.
        if (!prefix.contains(u'"') && !prefix.contains(u'\'')) {
            if (trimmedBlanks(prefix) == u"evenodd")
                shape.fillRule = Qt::OddEvenFill;
            arguments = arguments.sliced(comma + 1);
        }
    }
    // The data is moved to the box origin but not scaled to the box size.
    shape.path = PathData::parse(trimmedOf(arguments, u" \t\n\"'")).translated(box.x(), box.y());
    return shape;
}

}  // namespace

std::optional<BasicShape> BasicShape::parse(QStringView text, const QRectF& elementBox, double strokeWidth,
                                            QSizeF viewport, double fontSize)
{
    if (utf8Length(text) > maxBytes)
        return std::nullopt;
    // The first opening and the last closing parenthesis are taken, so nested ones stay within the
    // arguments. The test below also covers a missing closing one, whose index is -1.
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return std::nullopt;
    // Whatever precedes the parenthesis is the name, so a box keyword written before the shape
    // matches no name and gives none.
    const QString name = trimmedBlanks(text.first(open)).toString().toLower();
    const QStringView arguments = text.sliced(open + 1, close - open - 1);
    const QString keyword = trimmedBlanks(text.sliced(close + 1)).toString().toLower();
    // Normalized so that widths and heights are not negative when they serve as references.
    const QRectF bounds = elementBox.normalized();
    QRectF box;
    if (keyword == u"fill-box" || keyword == u"content-box" || keyword == u"padding-box")
        box = bounds;
    else if (keyword == u"view-box")
        box = QRectF(QPointF(), viewport);
    else
        box = bounds.adjusted(-strokeWidth / 2, -strokeWidth / 2, strokeWidth / 2, strokeWidth / 2);
    if (name == u"circle" || name == u"ellipse")
        return ellipse(arguments, name == u"circle", box, fontSize);
    if (name == u"inset")
        return inset(arguments, box, fontSize);
    if (name == u"polygon")
        return polygon(arguments, box, fontSize);
    if (name == u"path")
        return pathShape(arguments, box);
    return std::nullopt;
}

}  // namespace verrin::svg
