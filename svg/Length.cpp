/*
 * Reads CSS lengths and turns them into user units. Length::parse hands a text starting with
 * "calc(" to the Calc evaluator and reads others as one number followed by a unit from withUnit.
 * Absolute units are converted while reading, at 96 user units to the inch, whereas percentages,
 * em and ex stay symbolic until resolved is given a reference and a font size. positionCoordinate
 * builds on both steps to place a keyword or a length on an axis.
 */
#include "svg/Length.h"

#include "svg/Numbers.h"
#include "svg/SpacesAndTabs.h"
#include "svg/TextMeasure.h"

#include <cmath>

namespace verrin::svg {

namespace {

// The unit table: the factor to user units of an absolute unit, or the kind
// of a relative one.
std::optional<Length> withUnit(double number, QStringView unit)
{
    const QString lower = unit.toString().toLower();
    if (lower.isEmpty() || lower == u"px")
        return Length::user(number);
    if (lower == u"%")
        return Length{number, Length::Unit::percent, 0, 0};
    // A rem is treated as an em, so it too scales with the font size given to resolved.
    if (lower == u"em" || lower == u"rem")
        return Length{number, Length::Unit::em, 0, 0};
    if (lower == u"ex")
        return Length{number, Length::Unit::ex, 0, 0};
    // 72 points make an inch of 96 units, so 12pt gives 16.
    if (lower == u"pt")
        return Length::user(number * 4 / 3);
    if (lower == u"pc")
        return Length::user(number * 16);
    if (lower == u"mm")
        return Length::user(number * 96 / 25.4);
    if (lower == u"cm")
        return Length::user(number * 96 / 2.54);
    if (lower == u"in")
        return Length::user(number * 96);
    return std::nullopt;
}

bool isCalcSpace(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

bool isASCIILetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A recursive-descent evaluator of calc() over the text: factor, product, sum.
class Calc {
public:
    // Keeps a view, so the text must outlive the evaluator.
    explicit Calc(QStringView text) : m_text(text) {}

    // Starts at factor and not at sum, so the text must be one parenthesised whole: "calc(1px) +
    // 2px" leaves text over and gives none.
    std::optional<CalcValue> expression()
    {
        std::optional<CalcValue> value = factor();
        if (!value)
            return std::nullopt;
        skipSpace();
        if (m_position != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (m_position < m_text.size() && isCalcSpace(m_text[m_position]))
            ++m_position;
    }

    std::optional<CalcValue> factor()
    {
        skipSpace();
        // Steps over the word alone and leaves the parenthesis to the branch below, so a nested
        // "calc(" behaves like a plain group.
        if (m_text.size() - m_position >= 5 && m_text.sliced(m_position, 4).compare(u"calc", Qt::CaseInsensitive) == 0
            && m_text[m_position + 4] == u'(')
            m_position += 4;
        skipSpace();
        if (m_position < m_text.size() && m_text[m_position] == u'(') {
            // Sixteen open parentheses pass and a seventeenth fails. The failing returns leave the
            // depth raised, which does no harm because a failure ends the whole evaluation.
            if (m_depth >= maxCalcDepth)
                return std::nullopt;
            ++m_depth;
            ++m_position;
            std::optional<CalcValue> value = sum();
            skipSpace();
            if (!value || m_position >= m_text.size() || m_text[m_position] != u')')
                return std::nullopt;
            ++m_position;
            --m_depth;
            return value;
        }
        return number();
    }

    std::optional<CalcValue> number()
    {
        TextCursor cursor{m_text, m_position};
        const std::optional<double> number = scanNumber(cursor);
        if (!number)
            return std::nullopt;
        qsizetype end = cursor.position;
        while (end < m_text.size() && (isASCIILetter(m_text[end]) || m_text[end] == u'%'))
            ++end;
        const QString unit = m_text.sliced(cursor.position, end - cursor.position).toString().toLower();
        m_position = end;
        // A bare number is held in the user field and told from a length by isNumber alone.
        if (unit.isEmpty())
            return CalcValue{*number, 0, 0, true};
        if (unit == u"%")
            return CalcValue{0, *number, 0, false};
        if (unit == u"em" || unit == u"rem")
            return CalcValue{0, 0, *number, false};
        if (unit == u"ex")
            return CalcValue{0, 0, *number / 2, false};
        const std::optional<Length> length = withUnit(*number, unit);
        // The relative units are handled above, so what passes here is an absolute length already
        // in user units.
        if (!length || length->unit != Length::Unit::user)
            return std::nullopt;
        return CalcValue{length->value, 0, 0, false};
    }

    // Works from left to right, so "8px / 2 / 2" is 2px. After the last operand the position goes
    // back to before the spaces, leaving them to the caller.
    std::optional<CalcValue> product()
    {
        std::optional<CalcValue> value = factor();
        while (value) {
            const qsizetype before = m_position;
            skipSpace();
            if (m_position >= m_text.size() || (m_text[m_position] != u'*' && m_text[m_position] != u'/')) {
                m_position = before;
                break;
            }
            const bool divide = m_text[m_position] == u'/';
            ++m_position;
            const std::optional<CalcValue> right = factor();
            if (!right)
                return std::nullopt;
            if (divide) {
                // A divisor must be a bare number other than 0. For a product one side has to be a
                // bare number, as a length times a length has no meaning here.
                if (!right->isNumber || right->user == 0)
                    return std::nullopt;
                value = scaled(*value, 1 / right->user);
            } else if (right->isNumber)
                value = scaled(*value, right->user);
            else if (value->isNumber)
                value = scaled(*right, value->user);
            else
                return std::nullopt;
        }
        return value;
    }

    std::optional<CalcValue> sum()
    {
        std::optional<CalcValue> value = product();
        while (value) {
            const qsizetype before = m_position;
            skipSpace();
            // An operator must be followed by exactly one space byte.
            if (m_position + 1 >= m_text.size() || (m_text[m_position] != u'+' && m_text[m_position] != u'-')
                || m_text[m_position + 1] != u' ') {
                // An operator without its space, as in "1px +2px", is not consumed. The enclosing
                // factor then finds it where a closing parenthesis should be and gives none.
                m_position = before;
                break;
            }
            const double sign = m_text[m_position] == u'-' ? -1 : 1;
            m_position += 2;
            const std::optional<CalcValue> right = product();
            // Lengths add to lengths and bare numbers to bare numbers; "10px + 5" gives none.
            if (!right || right->isNumber != value->isNumber)
                return std::nullopt;
            // The three parts are summed apart, since percentages and em have no size yet.
            // "calc(100% - 10px + 2em)" holds user -10, percent 100 and em 2, which a reference of
            // 200 and a font size of 16 resolve to 222.
            value->user += sign * right->user;
            value->percent += sign * right->percent;
            value->em += sign * right->em;
        }
        return value;
    }

    // isNumber is carried over, so a product of two bare numbers can itself multiply or divide a
    // length.
    static CalcValue scaled(CalcValue value, double factor)
    {
        value.user *= factor;
        value.percent *= factor;
        value.em *= factor;
        return value;
    }

    QStringView m_text;
    qsizetype m_position = 0;
    int m_depth = 0;
};

}  // namespace

std::optional<CalcValue> parseCalc(QStringView text)
{
    // Measured before evaluating, so the length limit also bounds the work.
    if (utf8Length(text) > maxCalcBytes)
        return std::nullopt;
    const std::optional<CalcValue> value = Calc(text).expression();
    // Finite operands can still give an infinite product or quotient.
    if (!value || !std::isfinite(value->user) || !std::isfinite(value->percent) || !std::isfinite(value->em))
        return std::nullopt;
    return value;
}

std::optional<Length> Length::parse(std::optional<QStringView> text)
{
    if (!text)
        return std::nullopt;
    const QStringView trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.size() >= 5 && utf8Length(trimmed) >= 6 && trimmed.first(5).compare(u"calc(", Qt::CaseInsensitive) == 0) {
        const std::optional<CalcValue> calc = parseCalc(trimmed);
        if (!calc)
            return std::nullopt;
        // A calc() of bare numbers counts as user units: "calc(2 * 3)" gives 6.
        return Length{calc->user, Unit::user, calc->percent, calc->em};
    }
    TextCursor cursor{trimmed};
    const std::optional<double> number = scanNumber(cursor);
    if (!number)
        return std::nullopt;
    // The whole remainder must be the unit. "10 px" is accepted, while "10px 5px" leaves "px 5px",
    // which is no unit.
    return withUnit(*number, spacesAndTabsTrimmed(trimmed.sliced(cursor.position)));
}

double positionCoordinate(std::optional<QStringView> word, double start, double size, double fontSize, double otherwise)
{
    if (!word || *word == u"center")
        return start + size / 2;
    if (*word == u"left" || *word == u"top")
        return start;
    if (*word == u"right" || *word == u"bottom")
        return start + size;
    const std::optional<Length> length = Length::parse(*word);
    // With a start of 10 and a size of 200, "25%" gives 10 + 50 = 60.
    return length ? start + length->resolved(size, fontSize) : otherwise;
}

double Length::resolved(double reference, double fontSize) const
{
    double base = value;
    switch (unit) {
    case Unit::user:
        break;
    case Unit::percent:
        base = value * reference / 100;
        break;
    case Unit::em:
        base = value * fontSize;
        break;
    case Unit::ex:
        base = value * fontSize / 2;
        break;
    }
    // The extra percent and em come from calc(), whose unit is user; for a plain length they are 0
    // and the base stands alone.
    return em * fontSize + percent * reference / 100 + base;
}

}  // namespace verrin::svg
