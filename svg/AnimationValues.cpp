/*
 * Splits a value text into its numbers and the text between them, does arithmetic on the numbers
 * and joins the two again. interpolate, sum and distance build a template of each operand through
 * numberTemplate, and colours take a separate way through RGBA::parse. A combined value is written
 * with the text of `from`, so the second operand contributes nothing but its numbers. No state is
 * kept between calls.
 */
#include "svg/AnimationValues.h"

#include "svg/Numbers.h"
#include "svg/RGBA.h"

#include "base/Numbers.h"
#include "base/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

bool isColorAttribute(QStringView name)
{
    return name == u"fill" || name == u"stroke" || name == u"stop-color" || name == u"flood-color"
        || name == u"lighting-color" || name == u"color";
}

// False past the end of the text, so callers may ask about i + 1 without a check of their own.
bool isNumeric(QStringView text, qsizetype i)
{
    return i < text.size() && hasNumericType(scalarAt(text, i));
}

qsizetype width(QStringView text, qsizetype i)
{
    return scalarAt(text, i) > 0xFFFF ? 2 : 1;
}

// Makes separators comparable: commas count as blanks and blanks at either end are dropped, so the
// "," of "1,2" and the " " of "1 2" both become empty. Blanks inside a piece still count.
QString shapeOf(const QString& piece)
{
    QString spaced = piece;
    spaced.replace(u',', u' ');
    QStringView view(spaced);
    while (!view.isEmpty() && (view.front() == u' ' || view.front() == u'\t'))
        view = view.sliced(1);
    while (!view.isEmpty() && (view.back() == u' ' || view.back() == u'\t'))
        view.chop(1);
    return view.toString();
}

// Takes a component of 0 to 1 to the scale of 0 to 255; 0.5 gives 127.5, which rounds to 128.
qint64 channel(double value)
{
    return clampedInt(std::round(value * 255));
}

QString rgbText(qint64 r, qint64 g, qint64 b)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(r).arg(g).arg(b);
}

}  // namespace

std::optional<double> strictNumber(QStringView text)
{
    if (const std::optional<double> value = parseNumber(text))
        return value;
    // A decimal too large or too small for a double still reads, as the C
    // library reads it: infinite or zero.
    return readDecimal(text);
}

// Scans once from left to right, collecting text in `piece` until a number starts.
// "translate(10,20)" gives the numbers 10 and 20 and the pieces "translate(", "," and ")".
NumberTemplate numberTemplate(QStringView text)
{
    NumberTemplate result;
    QString piece;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // A sign needs a digit or a point after it to start a number, so the hyphen of a word
        // stays text.
        const bool starts = isNumeric(text, i)
            || ((c == u'-' || c == u'+' || c == u'.') && (isNumeric(text, i + 1) || (i + 1 < text.size() && text[i + 1] == u'.')));
        if (!starts || qsizetype(result.numbers.size()) >= maxTemplateNumbers) {
            // Steps by whole scalars, so a surrogate pair is never cut in two.
            const qsizetype w = width(text, i);
            piece.append(text.sliced(i, w));
            i += w;
            continue;
        }
        const qsizetype start = i;
        // One point and one exponent are allowed per number, and no point after the exponent:
        // "1.5.5" reads as 1.5 and .5, "1e2.5" as 1e2 and .5.
        bool point = c == u'.';
        bool exponent = false;
        i += width(text, i);
        while (i < text.size()) {
            if (isNumeric(text, i)) {
                i += width(text, i);
            } else if (text[i] == u'.' && !point && !exponent) {
                point = true;
                ++i;
            } else if ((text[i] == u'e' || text[i] == u'E') && !exponent && i + 1 < text.size()
                       && (isNumeric(text, i + 1) || text[i + 1] == u'-' || text[i + 1] == u'+')) {
                exponent = true;
                i += text[i + 1] == u'-' || text[i + 1] == u'+' ? 2 : 1;
            } else
                break;
        }
        const double number = strictNumber(text.sliced(start, i - start)).value_or(0);
        // NaN is tested on its own because std::clamp would hand it back unchanged; an infinity
        // becomes the largest magnitude kept. A run that is no number counts as 0.
        result.numbers.push_back(std::isnan(number) ? 0 : std::clamp(number, -maxScannedMagnitude, maxScannedMagnitude));
        result.pieces.push_back(std::move(piece));
        // A moved-from string has no specified content, so it is emptied before the next piece is
        // collected.
        piece.clear();
    }
    // Pushed even when empty: written() reads a piece after each number and one in front, also for
    // an empty text.
    result.pieces.push_back(std::move(piece));
    return result;
}

QString NumberTemplate::written() const
{
    QString text = pieces.front();
    for (size_t i = 0; i < numbers.size(); ++i)
        text += formatShort(numbers[i]) + pieces[i + 1];
    return text;
}

// Compares the text between the numbers and how many there are, never the numbers themselves.
// Letter case matters.
bool NumberTemplate::hasSameShape(const NumberTemplate& other) const
{
    if (numbers.size() != other.numbers.size() || pieces.size() != other.pieces.size())
        return false;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (shapeOf(pieces[i]) != shapeOf(other.pieces[i]))
            return false;
    return true;
}

QString replacingNumbers(QStringView text, double number)
{
    NumberTemplate values = numberTemplate(text);
    std::fill(values.numbers.begin(), values.numbers.end(), number);
    return values.written();
}

std::optional<QString> interpolate(QStringView from, QStringView to, QStringView attribute, double fraction)
{
    // A colour attribute is settled here and never falls through to the templates. Black to white
    // at 0.25 gives 63.75 per channel, written as "rgb(64,64,64)".
    if (isColorAttribute(attribute)) {
        const std::optional<RGBA> a = RGBA::parse(from);
        const std::optional<RGBA> b = RGBA::parse(to);
        if (!a || !b)
            return std::nullopt;
        const auto mix = [fraction](double x, double y) { return channel(x + fraction * (y - x)); };
        return rgbText(mix(a->r, b->r), mix(a->g, b->g), mix(a->b, b->b));
    }
    NumberTemplate a = numberTemplate(from);
    const NumberTemplate b = numberTemplate(to);
    if (!a.hasSameShape(b))
        return std::nullopt;
    // Works in place on the template of `from`, whose separators therefore survive: "10,20" to "20
    // 40" at 0.5 gives "15,30".
    for (size_t i = 0; i < a.numbers.size(); ++i)
        a.numbers[i] += fraction * (b.numbers[i] - a.numbers[i]);
    return a.written();
}

std::optional<QString> sum(QStringView from, QStringView by, double times)
{
    NumberTemplate a = numberTemplate(from);
    const NumberTemplate b = numberTemplate(by);
    const std::optional<RGBA> colorA = RGBA::parse(from);
    const std::optional<RGBA> colorB = RGBA::parse(by);
    const QStringView trimmed = from.trimmed();
    // With no attribute name to go by, the text decides: both must read as colours, and `from`
    // must hold no numbers, as a colour name does, or begin like a colour. Otherwise the numbers
    // are added one by one.
    if (colorA && colorB && (a.numbers.empty() || trimmed.startsWith(u'#') || trimmed.startsWith(u"rgb"))) {
        const auto add = [times](double x, double y) {
            // Limited to 0 to 1 before scaling, so repeated addition stops at black or white
            // instead of leaving the channel range.
            const double value = x + times * y;
            return value < 0 ? qint64(0) : channel(std::min(value, 1.0));
        };
        return rgbText(add(colorA->r, colorB->r), add(colorA->g, colorB->g), add(colorA->b, colorB->b));
    }
    if (!a.hasSameShape(b))
        return std::nullopt;
    for (size_t i = 0; i < a.numbers.size(); ++i)
        a.numbers[i] += times * b.numbers[i];
    return a.written();
}

// Straight-line distance over colour components of 0 to 1 or over the numbers: "0,0" to "3,4" is
// 5. Values of a colour attribute that are not both colours are measured by their numbers.
double distance(QStringView from, QStringView to, QStringView attribute)
{
    if (isColorAttribute(attribute)) {
        const std::optional<RGBA> a = RGBA::parse(from);
        const std::optional<RGBA> b = RGBA::parse(to);
        if (a && b)
            return std::sqrt((a->r - b->r) * (a->r - b->r) + (a->g - b->g) * (a->g - b->g)
                             + (a->b - b->b) * (a->b - b->b));
    }
    const NumberTemplate a = numberTemplate(from);
    const NumberTemplate b = numberTemplate(to);
    // Values with different counts of numbers lie 1 apart. The text between is not compared, so
    // two values without numbers are 0 apart.
    if (a.numbers.size() != b.numbers.size())
        return 1;
    double squares = 0;
    for (size_t i = 0; i < a.numbers.size(); ++i)
        squares += (a.numbers[i] - b.numbers[i]) * (a.numbers[i] - b.numbers[i]);
    return std::sqrt(squares);
}

}  // namespace verrin::svg
