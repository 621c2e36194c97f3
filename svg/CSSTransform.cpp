/*
 * Turns the CSS transform of an element into a QTransform. cssTransform prefers the style's
 * property, which parseCSSTransform reads function by function, and turns the result about the
 * point that origin finds in a reference box. If there is no such property, or it can't be parsed,
 * the element's transform attribute is used without any origin. Lengths count by their number
 * alone in the functions, while angles are converted to radians.
 */
#include "svg/CSSTransform.h"

#include "svg/Numbers.h"
#include "svg/Transform.h"
#include "svg/Words.h"

#include "base/UnicodeText.h"

#include <cmath>
#include <numbers>

namespace verrin::svg {

namespace {

// The number an argument begins with, its unit ignored; 0 when none.
double leadingNumber(QStringView text)
{
    // Takes the longest run of characters that can occur in a number, so "12px" is cut to "12".
    // The letter e is let through for exponents.
    qsizetype end = 0;
    while (end < text.size()) {
        const QChar c = text[end];
        if (!(hasNumericType(c.unicode()) || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E'))
            break;
        ++end;
    }
    const std::vector<double> found = numbers(text.first(end));
    return found.empty() ? 0 : found.front();
}

// A missing argument counts as 0, so translate(5) moves along x only.
double argument(const std::vector<QStringView>& arguments, size_t i)
{
    return i < arguments.size() ? leadingNumber(arguments[i]) : 0;
}

// Radians of an angle argument: grad, rad, turn, else degrees.
double angleArgument(const std::vector<QStringView>& arguments, size_t i)
{
    if (i >= arguments.size())
        return 0;
    const QString lower = arguments[i].toString().toLower();
    const double value = leadingNumber(lower);
    // "grad" has to be tested before "rad", which it also ends with. 100grad, 0.25turn and a plain
    // 90 all give a quarter turn.
    if (lower.endsWith(u"grad"))
        return value * std::numbers::pi / 200;
    if (lower.endsWith(u"rad"))
        return value;
    if (lower.endsWith(u"turn"))
        return value * 2 * std::numbers::pi;
    return value * std::numbers::pi / 180;
}

// Expects a lowercase name. An unknown function, or a matrix without exactly six arguments, gives
// none rather than an identity.
std::optional<QTransform> function(const QString& name, const std::vector<QStringView>& a)
{
    if (name == u"matrix") {
        if (a.size() != 6)
            return std::nullopt;
        // QTransform takes its six values in the same order as the CSS matrix, the translation
        // last.
        return QTransform(argument(a, 0), argument(a, 1), argument(a, 2), argument(a, 3), argument(a, 4), argument(a, 5));
    }
    if (name == u"translate")
        return QTransform::fromTranslate(argument(a, 0), argument(a, 1));
    if (name == u"translatex")
        return QTransform::fromTranslate(argument(a, 0), 0);
    if (name == u"translatey")
        return QTransform::fromTranslate(0, argument(a, 0));
    if (name == u"scale") {
        // A single argument scales both axes alike.
        const double sx = argument(a, 0);
        return QTransform::fromScale(sx, a.size() > 1 ? argument(a, 1) : sx);
    }
    if (name == u"scalex")
        return QTransform::fromScale(argument(a, 0), 1);
    if (name == u"scaley")
        return QTransform::fromScale(1, argument(a, 0));
    if (name == u"rotate" || name == u"rotatez") {
        const double t = angleArgument(a, 0);
        // Qt multiplies points as row vectors, so the sine stands in the first row: at 90 degrees
        // (1, 0) goes to (0, 1), clockwise with y pointing down.
        return QTransform(std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0);
    }
    // The first angle shifts x along y and therefore goes into the third slot, the second angle
    // into the second slot.
    if (name == u"skew")
        return QTransform(1, std::tan(angleArgument(a, 1)), std::tan(angleArgument(a, 0)), 1, 0, 0);
    if (name == u"skewx")
        return QTransform(1, 0, std::tan(angleArgument(a, 0)), 1, 0, 0);
    if (name == u"skewy")
        return QTransform(1, std::tan(angleArgument(a, 0)), 0, 1, 0, 0);
    return std::nullopt;
}

QPointF origin(const Style& style, const QRectF& box)
{
    if (!style.transformOrigin)
        return box.topLeft();
    const QString lower = style.transformOrigin->toLower();
    // The words are views into lower, which has to stay alive until the coordinates are computed.
    QList<QStringView> words = QStringView(lower).split(u' ', Qt::SkipEmptyParts);
    std::optional<QStringView> horizontal;
    std::optional<QStringView> vertical;
    if (words.size() >= 2) {
        // A vertical keyword may come first: "top left" is reordered to left, top. Words after the
        // second are ignored.
        if (words[0] == u"top" || words[0] == u"bottom")
            std::swap(words[0], words[1]);
        horizontal = words[0];
        vertical = words[1];
    } else if (words.size() == 1) {
        // A single word sets one axis and the other is centered; only "top" and "bottom" set the
        // vertical one.
        if (words[0] == u"top" || words[0] == u"bottom") {
            horizontal = u"center";
            vertical = words[0];
        } else {
            horizontal = words[0];
            vertical = u"center";
        }
    }
    // A word that is no length puts the origin on the box's start edge.
    return {positionCoordinate(horizontal, box.left(), box.width(), style.fontSize, box.left()),
            positionCoordinate(vertical, box.top(), box.height(), style.fontSize, box.top())};
}

}  // namespace

// Names are lowercased here because function compares them with lowercase words.
std::optional<QTransform> parseCSSTransform(QStringView text)
{
    return transformList(text, [](QStringView name, QStringView arguments) {
        return function(name.toString().toLower(), splitAtCommasAndSpaces(arguments));
    });
}

std::optional<QTransform> cssTransform(const Element& element, const Style& style, QSizeF viewport,
                                       std::optional<QRectF> boundingBox)
{
    if (style.cssTransform) {
        if (const std::optional<QTransform> transform = parseCSSTransform(*style.cssTransform)) {
            static const QStringView boxes[] = {u"fill-box", u"stroke-box", u"content-box", u"border-box"};
            const bool ofElement =
                style.transformBox && std::find(std::begin(boxes), std::end(boxes), QStringView(*style.transformBox)) != std::end(boxes);
            // Without one of the four box names the reference is the viewport, placed at (0, 0).
            // An element box that isn't known counts as an empty rectangle there.
            const QRectF box = ofElement ? boundingBox.value_or(QRectF()) : QRectF(QPointF(), viewport);
            const QPointF at = origin(style, box);
            // Qt applies the left factor first: the origin moves to (0, 0), the transform acts,
            // and the origin moves back. With the origin at (50, 50), a 90 degree rotation takes
            // (60, 50) to (50, 60).
            return QTransform::fromTranslate(-at.x(), -at.y()) * *transform * QTransform::fromTranslate(at.x(), at.y());
        }
    }
    const std::optional<QString> attribute = element.attribute(u"transform");
    if (!attribute)
        return std::nullopt;
    return parseTransform(*attribute);
}

}  // namespace verrin::svg
