/*
 * Parses transform lists, angles and "#id" references from attribute text. `parseTransform` hands
 * `transformList` a callback that turns one name and its numbers into a matrix; `transformList`
 * splits the text and multiplies the results. One bad function rejects the whole list, while an
 * empty list gives the identity.
 */
#include "svg/Transform.h"

#include "svg/Numbers.h"
#include "svg/SpacesAndTabs.h"

#include "base/Numbers.h"

#include <cmath>
#include <numbers>

namespace verrin::svg {

namespace {

bool isListSpace(QChar c)
{
    return c == u' ' || c == u',' || c == u'\t' || c == u'\n' || c == u'\r';
}

QStringView trimmedListSpace(QStringView text)
{
    while (!text.isEmpty() && isListSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isListSpace(text.back()))
        text.chop(1);
    return text;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// The number of arguments selects the form, and a wrong number gives no matrix. A single argument
// means different things: scale(2) scales both axes, translate(5) moves along x only.
std::optional<QTransform> function(QStringView name, const std::vector<double>& a)
{
    const size_t n = a.size();
    if (name == u"matrix" && n == 6)
        return QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
    if (name == u"translate" && (n == 1 || n == 2))
        return QTransform::fromTranslate(a[0], n == 2 ? a[1] : 0);
    if (name == u"scale" && (n == 1 || n == 2))
        return QTransform::fromScale(a[0], n == 2 ? a[1] : a[0]);
    if (name == u"rotate" && (n == 1 || n == 3)) {
        const double angle = radians(a[0]);
        const QTransform rotation(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
        if (n == 1)
            return rotation;
        // The left factor acts first: the centre moves to the origin, the rotation follows, then
        // the centre moves back. For rotate(90, 10, 0) the point (20, 0) goes to (10, 0), (0, 10)
        // and finally (10, 10).
        return QTransform::fromTranslate(-a[1], -a[2]) * rotation * QTransform::fromTranslate(a[1], a[2]);
    }
    if (name == u"skewX" && n == 1)
        return QTransform(1, 0, std::tan(radians(a[0])), 1, 0, 0);
    if (name == u"skewY" && n == 1)
        return QTransform(1, std::tan(radians(a[0])), 0, 1, 0, 0);
    return std::nullopt;
}

}  // namespace

std::optional<double> parseAngle(QStringView text)
{
    const QString lower = spacesAndTabsTrimmed(text).toString().toLower();
    struct Unit {
        QStringView suffix;
        double degrees;
    };
    // "grad" before "rad", so a gradian is never read as a radian.
    static constexpr Unit units[] = {{u"deg", 1}, {u"grad", 0.9}, {u"rad", 180 / std::numbers::pi}, {u"turn", 360}};
    // A view into `lower`. Without a known suffix the factor stays 1, so a bare number is in
    // degrees; "0.5turn" gives 180.
    QStringView number = lower;
    double factor = 1;
    for (const Unit& unit : units) {
        if (number.endsWith(unit.suffix)) {
            number.chop(unit.suffix.size());
            factor = unit.degrees;
            break;
        }
    }
    const std::optional<double> value = parseNumber(number);
    // The product is tested because a finite number can still overflow when multiplied by the
    // factor.
    if (!value || !std::isfinite(*value * factor))
        return std::nullopt;
    return *value * factor;
}

std::optional<QTransform> transformList(
    QStringView text, const std::function<std::optional<QTransform>(QStringView name, QStringView arguments)>& function)
{
    QTransform accumulated;
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u'(', position);
        if (open < 0) {
            // After the last function only spaces and commas may remain.
            if (!trimmedListSpace(text.sliced(position)).isEmpty())
                return std::nullopt;
            return accumulated;
        }
        const qsizetype close = text.indexOf(u')', open + 1);
        if (close < 0)
            return std::nullopt;
        // Separators before a name are trimmed with it. In "translate(10,0) scale(2)" the point
        // (1, 0) is scaled to (2, 0) and then moved to (12, 0).
        const std::optional<QTransform> matrix =
            function(trimmedListSpace(text.sliced(position, open - position)), text.sliced(open + 1, close - open - 1));
        if (!matrix)
            return std::nullopt;
        // QTransform multiplies row vectors: `*matrix * accumulated` applies
        // the new function to points first.
        accumulated = *matrix * accumulated;
        position = close + 1;
    }
}

std::optional<QTransform> parseTransform(QStringView text)
{
    return transformList(text, [](QStringView name, QStringView arguments) { return function(name, numbers(arguments)); });
}

std::optional<QString> urlReferenceID(QStringView text)
{
    text = spacesAndTabsTrimmed(text);
    // The length test keeps a lone quote from serving as both ends.
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front()) {
        text = text.sliced(1, text.size() - 2);
        if (!text.startsWith(u'#'))
            text = spacesAndTabsTrimmed(text);
    }
    // A "#" with nothing after it names no element.
    if (text.size() >= 2 && text.front() == u'#')
        return text.sliced(1).toString();
    return std::nullopt;
}

}  // namespace verrin::svg
