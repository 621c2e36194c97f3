/*
 * Parses a CSS filter function list and builds a filter element whose primitives do the same work.
 * cssFunctionList splits the text into names and arguments, function turns each pair into a Step,
 * and filterElement chains the steps by result name and sums their margins into the filter region.
 * Values are checked and clamped as numbers, then written back as attribute text, because the
 * primitives are read like parsed elements. Any failure gives up the whole list, so no partial
 * filter is returned.
 */
#include "svg/FilterFunctions.h"

#include "svg/Length.h"
#include "svg/Transform.h"
#include "svg/Words.h"

#include "base/Numbers.h"
#include "base/UnicodeText.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace verrin::svg {

namespace {

using Matrix = std::array<double, 9>;

// The shortest text that reads back as the same double, whole numbers
// keeping ".0".
QString number(double value)
{
    QString text = formatNumber(value);
    // 2 becomes "2.0", while text that already has a point, an exponent, "inf" or "nan" is left as
    // it is.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
        text += QStringLiteral(".0");
    return text;
}

Element primitive(const QString& name, std::vector<Attributes::Entry> attributes, std::vector<Element> children = {})
{
    Element::Data data;
    data.name = name;
    data.attributes = Attributes(std::move(attributes));
    // Generated elements all share this serial, so it cannot tell one from another.
    data.serial = -1;
    data.children = std::move(children);
    return Element(std::move(data));
}

// Argument tokens, split at white space and commas outside parentheses.
std::vector<QStringView> filterArguments(QStringView text)
{
    std::vector<QStringView> list;
    int depth = 0;
    qsizetype start = 0;
    // Runs one position past the end so that the last token is stored by the same code as the
    // others.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            const QChar c = text[i];
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            // Separators inside parentheses belong to the token: "2px 3px rgb(1, 2, 3)" gives
            // three tokens, the last being the whole colour.
            if (depth != 0 || !(c == u',' || isWhiteSpace(c.unicode())))
                continue;
        }
        // Skips the empty stretch between neighbouring separators, as in "1px, 2px".
        if (i > start)
            list.push_back(text.sliced(start, i - start));
        start = i + 1;
    }
    return list;
}

std::optional<double> filterLength(QStringView token, double fontSize)
{
    const std::optional<Length> length = Length::parse(token);
    // A percentage has nothing to refer to here, so it is refused; resolved can then be given a
    // reference of 0.
    if (!length || length->unit == Length::Unit::percent)
        return std::nullopt;
    const double value = length->resolved(0, fontSize);
    if (!std::isfinite(value))
        return std::nullopt;
    // The clamp bounds what a single length can add to the region and keeps the sums of margins
    // finite.
    return std::clamp(value, -maxFilterMargin, maxFilterMargin);
}

std::optional<double> filterAmount(std::optional<QStringView> argument)
{
    const QStringView text = argument ? trimmedBlanks(*argument) : QStringView();
    // A missing or blank argument means the full amount, so "grayscale()" acts like
    // "grayscale(1)".
    if (text.isEmpty())
        return 1.0;
    if (text.endsWith(u'%')) {
        // "50%" and "0.5" both give 0.5. Range checks are left to function, which knows the limits
        // of each name.
        const std::optional<double> value = parseNumber(text.chopped(1));
        return value ? std::optional(*value / 100) : std::nullopt;
    }
    return parseNumber(text);
}

QString colorMatrixValues(const Matrix& m)
{
    // Widens the 3 by 3 colour matrix to the 4 by 5 form of feColorMatrix. The last column adds
    // nothing and the last row copies alpha unchanged.
    const double rows[4][5] = {{m[0], m[1], m[2], 0, 0}, {m[3], m[4], m[5], 0, 0}, {m[6], m[7], m[8], 0, 0}, {0, 0, 0, 1, 0}};
    QStringList values;
    for (const auto& row : rows)
        for (double value : row)
            values.push_back(number(value));
    return values.join(u' ');
}

Matrix grayscale(double z)
{
    // Blends between the identity at z = 1 and full grey at z = 0, where each row is 0.2126 0.7152
    // 0.0722. The first entry shows it: 0.2126 + 0.7874 is 1.
    return {0.2126 + 0.7874 * z, 0.7152 - 0.7152 * z, 0.0722 - 0.0722 * z,
            0.2126 - 0.2126 * z, 0.7152 + 0.2848 * z, 0.0722 - 0.0722 * z,
            0.2126 - 0.2126 * z, 0.7152 - 0.7152 * z, 0.0722 + 0.9278 * z};
}

Matrix sepia(double z)
{
    // Works like grayscale: z = 1 gives the identity and z = 0 the full sepia weights.
    return {0.393 + 0.607 * z, 0.769 - 0.769 * z, 0.189 - 0.189 * z,
            0.349 - 0.349 * z, 0.686 + 0.314 * z, 0.168 - 0.168 * z,
            0.272 - 0.272 * z, 0.534 - 0.534 * z, 0.131 + 0.869 * z};
}

qint64 channelByte(double c)
{
    // Written as a negated test so that NaN gives 0 as well as negative values. Above that, 0.5
    // gives 127.5, which rounds to 128, and values over 1 give 255.
    if (!(c >= 0))
        return 0;
    return qint64(std::round(std::min(c, 1.0) * 255));
}

// What one function contributes: its primitives in the order they must run, and how far, in user
// units, its output may reach beyond its input on each side. Colour functions leave the margin at
// 0.
struct Step {
    std::vector<Element> primitives;
    double margin = 0;
};

std::vector<Element> channels(QStringView type, std::vector<Attributes::Entry> attributes)
{
    std::vector<Element> list;
    attributes.emplace_back(QStringLiteral("type"), type.toString());
    // The three colour channels get identical attributes. No feFuncA is made, so alpha keeps its
    // value.
    for (QStringView name : {u"feFuncR", u"feFuncG", u"feFuncB"})
        list.push_back(primitive(name.toString(), attributes));
    return list;
}

// The primitives of one function, reading `in` and writing `result`.
std::optional<Step> function(const QString& name, QStringView argumentText, const QString& in, const QString& result,
                             double fontSize, const RGBA& currentColor)
{
    const std::vector<QStringView> arguments = filterArguments(argumentText);
    const std::optional<QStringView> first = arguments.empty() ? std::nullopt : std::optional(arguments.front());
    // Adds the names that link a lone primitive into the chain; drop-shadow has several primitives
    // and sets its names itself.
    const auto io = [&](std::vector<Attributes::Entry> attributes) {
        attributes.emplace_back(QStringLiteral("in"), in);
        attributes.emplace_back(QStringLiteral("result"), result);
        return attributes;
    };
    if (name == u"blur") {
        // "blur()" is valid and means a deviation of 0, while an argument that is not a usable
        // length refuses the function.
        const std::optional<double> sigma = first ? filterLength(*first, fontSize) : std::optional(0.0);
        if (!sigma || *sigma < 0)
            return std::nullopt;
        // The margin of three deviations leaves room for the spread of the blur: blur(2px) asks
        // for 6 units on each side.
        return Step{{primitive(QStringLiteral("feGaussianBlur"), io({{QStringLiteral("stdDeviation"), number(*sigma)}}))},
                    3 * *sigma};
    }
    static const QStringView amounts[] = {u"grayscale", u"sepia", u"saturate", u"invert", u"opacity", u"brightness",
                                          u"contrast"};
    if (std::find(std::begin(amounts), std::end(amounts), QStringView(name)) != std::end(amounts)) {
        if (arguments.size() > 1)
            return std::nullopt;
        std::optional<double> amount = filterAmount(first);
        // Tested before the caps below, so an infinite amount is refused instead of being cut to 1
        // or 1000.
        if (!amount || !std::isfinite(*amount) || *amount < 0)
            return std::nullopt;
        double a = *amount;
        // These four have their full effect at 1, so grayscale(3) acts like grayscale(1). The
        // others may go beyond 1 and stop at 1000.
        if (name == u"grayscale" || name == u"sepia" || name == u"invert" || name == u"opacity")
            a = std::min(a, 1.0);
        a = std::min(a, 1000.0);
        // The matrices take the share of the original colour that remains, so a larger amount
        // means a smaller z.
        const double z = 1 - a;
        const QString matrix = QStringLiteral("matrix");
        if (name == u"grayscale" || name == u"sepia") {
            const Matrix m = name == u"grayscale" ? grayscale(z) : sepia(z);
            return Step{{primitive(QStringLiteral("feColorMatrix"),
                                   io({{QStringLiteral("type"), matrix}, {QStringLiteral("values"), colorMatrixValues(m)}}))}};
        }
        if (name == u"saturate")
            return Step{{primitive(QStringLiteral("feColorMatrix"),
                                   io({{QStringLiteral("type"), QStringLiteral("saturate")}, {QStringLiteral("values"), number(a)}}))}};
        std::vector<Element> children;
        if (name == u"invert")
            children = channels(u"table", {{QStringLiteral("tableValues"), number(a) + u' ' + number(1 - a)}});
        else if (name == u"opacity")
            children = {primitive(QStringLiteral("feFuncA"), {{QStringLiteral("type"), QStringLiteral("table")},
                                                              {QStringLiteral("tableValues"), u"0 "_qs + number(a)}})};
        else if (name == u"brightness")
            children = channels(u"linear", {{QStringLiteral("slope"), number(a)}});
        else
            children = channels(u"linear", {{QStringLiteral("slope"), number(a)},
                                            {QStringLiteral("intercept"), number(0.5 - a * 0.5)}});
        return Step{{primitive(QStringLiteral("feComponentTransfer"), io({}), std::move(children))}};
    }
    if (name == u"hue-rotate") {
        if (arguments.size() > 1)
            return std::nullopt;
        const std::optional<double> angle = first ? parseAngle(*first) : std::optional(0.0);
        if (!angle || !std::isfinite(*angle))
            return std::nullopt;
        // Whole turns are dropped and the sign is kept: 450 becomes 90 and -450 becomes -90.
        return Step{{primitive(QStringLiteral("feColorMatrix"), io({{QStringLiteral("type"), QStringLiteral("hueRotate")},
                                                                    {QStringLiteral("values"), number(std::fmod(*angle, 360))}}))}};
    }
    if (name == u"drop-shadow") {
        std::vector<double> lengths;
        RGBA color = currentColor;
        for (QStringView token : arguments) {
            // Each token is tried as a length first and as a colour second, so the colour may
            // stand before or after the lengths. The word currentcolor changes nothing, because
            // color already starts as the current colour.
            if (const std::optional<double> length = filterLength(token, fontSize))
                lengths.push_back(*length);
            else if (const std::optional<RGBA> rgba = RGBA::parse(token))
                color = *rgba;
            else if (token.compare(u"currentcolor", Qt::CaseInsensitive) != 0)
                return std::nullopt;
        }
        // Two lengths are the horizontal and vertical shifts; the optional third is the blur
        // deviation, 0 when left out. Only the deviation must not be negative.
        if (lengths.size() < 2 || lengths.size() > 3)
            return std::nullopt;
        const double sigma = lengths.size() == 3 ? lengths[2] : 0;
        if (sigma < 0)
            return std::nullopt;
        // The colour travels as text because feFlood takes it from an attribute. Alpha is written
        // as a fraction with four decimals, the channels as bytes.
        const QString flood = QString::asprintf("rgba(%lld,%lld,%lld,%.4f)", channelByte(color.r), channelByte(color.g),
                                                channelByte(color.b), color.a);
        // The names of final results end in a digit, so the added letter cannot clash with another
        // function's result.
        const QString shadow = result + u's';
        // Order matters, since a primitive without "in" reads the one just before it: the offset
        // takes the blur, the composite takes the flood and cuts it to the shifted shape, and the
        // first merge node takes that composite. The second node then puts the original input on
        // top.
        std::vector<Element> primitives{
            primitive(QStringLiteral("feGaussianBlur"), {{QStringLiteral("in"), in}, {QStringLiteral("stdDeviation"), number(sigma)}}),
            primitive(QStringLiteral("feOffset"), {{QStringLiteral("dx"), number(lengths[0])},
                                                   {QStringLiteral("dy"), number(lengths[1])},
                                                   {QStringLiteral("result"), shadow}}),
            primitive(QStringLiteral("feFlood"), {{QStringLiteral("flood-color"), flood}}),
            primitive(QStringLiteral("feComposite"), {{QStringLiteral("in2"), shadow}, {QStringLiteral("operator"), QStringLiteral("in")}}),
            primitive(QStringLiteral("feMerge"), {{QStringLiteral("result"), result}},
                      {primitive(QStringLiteral("feMergeNode"), {}), primitive(QStringLiteral("feMergeNode"), {{QStringLiteral("in"), in}})}),
        };
        // One margin serves all four sides, so it uses the larger shift: lengths of 4, -6 and 2
        // give 3 * 2 + 6 = 12.
        return Step{std::move(primitives), 3 * sigma + std::max(std::abs(lengths[0]), std::abs(lengths[1]))};
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::pair<QString, QString>> cssFunctionList(QStringView text)
{
    std::vector<std::pair<QString, QString>> list;
    qsizetype position = 0;
    for (;;) {
        while (position < text.size() && isWhiteSpace(text[position].unicode()))
            ++position;
        // Tested before the function limit, so blanks after the sixteenth function do no harm,
        // while a further function empties the list.
        if (position >= text.size())
            return list;
        if (list.size() >= size_t(maxFilterFunctions))
            return {};
        const qsizetype open = text.indexOf(u'(', position);
        // Text without an opening parenthesis, such as "none", is no function list, even when
        // valid functions came before it.
        if (open < 0)
            return {};
        const QString name = trimmedBlanks(text.sliced(position, open - position)).toString().toLower();
        int depth = 0;
        qsizetype close = -1;
        // Counts nesting so that a colour inside the arguments does not end the function early: in
        // "drop-shadow(0 0 2px rgb(1,2,3))" the last parenthesis closes it. The stored argument
        // text is therefore balanced, which filterArguments relies on for its depth.
        for (qsizetype i = open; i < text.size() && close < 0; ++i) {
            if (text[i] == u'(')
                ++depth;
            else if (text[i] == u')' && --depth == 0)
                close = i;
        }
        // A missing closing parenthesis, an empty name or one with other characters than letters
        // and hyphens refuses the list. So does url, which names a filter elsewhere and is not a
        // function to translate.
        if (close < 0 || name.isEmpty() || name == u"url"
            || std::any_of(name.begin(), name.end(), [](QChar c) { return !c.isLetter() && c != u'-'; }))
            return {};
        list.emplace_back(name, text.sliced(open + 1, close - open - 1).toString());
        position = close + 1;
    }
}

std::optional<Element> filterElement(QStringView functions, const QRectF& box, double fontSize,
                                     const RGBA& currentColor)
{
    const std::vector<std::pair<QString, QString>> list = cssFunctionList(functions);
    if (list.empty())
        return std::nullopt;
    std::vector<Element> primitives;
    double margin = 0;
    // The first function reads the drawn element and each later one the result before it:
    // "blur(2px) opacity(0.5)" runs SourceGraphic to css0, then css0 to css1.
    QString input = QStringLiteral("SourceGraphic");
    for (size_t i = 0; i < list.size(); ++i) {
        const QString result = u"css"_qs + QString::number(i);
        std::optional<Step> step = function(list[i].first, list[i].second, input, result, fontSize, currentColor);
        if (!step)
            return std::nullopt;
        for (Element& element : step->primitives)
            primitives.push_back(std::move(element));
        // Margins add up because each function works on output the earlier ones have already
        // spread.
        margin += step->margin;
        input = result;
    }
    // One spare unit is added on each side, and the growth stops at maxFilterMargin + 1. blur(2px)
    // has margin 6 and grows the box by 7, so a 100 by 50 box gives a region of 114 by 64.
    const double grow = margin > maxFilterMargin ? maxFilterMargin + 1 : 1 + margin;
    // Normalising first matters because a box with a negative width or height would shrink where
    // it should grow.
    const QRectF region = box.normalized().adjusted(-grow, -grow, grow, grow);
    return primitive(QStringLiteral("filter"),
                     {{QStringLiteral("filterUnits"), QStringLiteral("userSpaceOnUse")},
                      {QStringLiteral("x"), number(region.x())},
                      {QStringLiteral("y"), number(region.y())},
                      {QStringLiteral("width"), number(region.width())},
                      {QStringLiteral("height"), number(region.height())}},
                     std::move(primitives));
}

}  // namespace verrin::svg
