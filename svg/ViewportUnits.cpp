#include "svg/ViewportUnits.h"

#include "svg/Numbers.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A regular-expression word character: a letter, a mark, a digit or a
// connector such as "_".
bool isWordCharacter(char32_t c)
{
    if (c == U'_' || c == 0x200C || c == 0x200D)
        return true;
    const int category = QChar::category(c);
    return isAlphabetic(c) || category == QChar::Number_DecimalDigit || category == QChar::Mark_NonSpacing
        || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing
        || category == QChar::Punctuation_Connector;
}

// The end of the number that starts at `start`, read greedily as
// [-+]?(digits[.digits?]|.digits)([eE][-+]?digits)?, or -1 when none starts there.
qsizetype numberEnd(QStringView text, qsizetype start)
{
    qsizetype position = start;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        ++position;
    const qsizetype digitsStart = position;
    while (position < text.size() && isDigit(text[position]))
        ++position;
    if (position > digitsStart) {
        if (position < text.size() && text[position] == u'.') {
            ++position;
            while (position < text.size() && isDigit(text[position]))
                ++position;
        }
    } else {
        if (position >= text.size() || text[position] != u'.' || position + 1 >= text.size()
            || !isDigit(text[position + 1]))
            return -1;
        position += 2;
        while (position < text.size() && isDigit(text[position]))
            ++position;
    }
    if (position < text.size() && (text[position] == u'e' || text[position] == u'E')) {
        qsizetype exponent = position + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            while (exponent < text.size() && isDigit(text[exponent]))
                ++exponent;
            position = exponent;
        }
    }
    return position;
}

// The viewport unit at `position`, tried in the order vmin, vmax, vw, vh,
// when no word character follows it; its length, or 0.
qsizetype unitLength(QStringView text, qsizetype position)
{
    static constexpr QStringView units[] = {u"vmin", u"vmax", u"vw", u"vh"};
    for (QStringView unit : units) {
        if (!text.sliced(position).startsWith(unit))
            continue;
        const qsizetype end = position + unit.size();
        if (end == text.size() || !isWordCharacter(scalarAt(text, end)))
            return unit.size();
    }
    return 0;
}

double viewportFactor(QStringView unit, double width, double height)
{
    if (unit == u"vw")
        return width;
    if (unit == u"vh")
        return height;
    if (unit == u"vmin")
        return std::min(width, height);
    return std::max(width, height);
}

// Replaces the matches in a text without url() references. A number right
// after a word character is part of a name ("x5vw", an id or a class), not a
// length, and stays as written. A failed attempt
// at `start` resumes after the next point, "e" or sign inside the number it
// read, where a new number may begin; the rest of its digits would fail alike,
// so every character is read a bounded number of times.
void replaceUnits(QStringView text, double width, double height, QString& out)
{
    qsizetype copied = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const QChar c = text[start];
        if ((!isDigit(c) && c != u'.' && c != u'+' && c != u'-')
            || (start > 0 && isWordCharacter(text[start - 1].unicode()))) {
            ++start;
            continue;
        }
        const qsizetype end = numberEnd(text, start);
        if (end < 0) {
            ++start;
            continue;
        }
        const qsizetype unit = unitLength(text, end);
        if (unit > 0) {
            const double number = readDecimal(text.sliced(start, end - start)).value_or(0);
            const double value = std::clamp(number * viewportFactor(text.sliced(end, unit), width, height) / 100,
                                            -maxScannedMagnitude, maxScannedMagnitude);
            out.append(text.sliced(copied, start - copied));
            out.append(std::isfinite(value) ? formatShort(value) : QStringLiteral("0"));
            start = copied = end + unit;
            continue;
        }
        qsizetype next = start + 1;
        while (next < end && text[next - 1] != u'.' && text[next - 1] != u'e' && text[next - 1] != u'E'
               && text[next - 1] != u'+' && text[next - 1] != u'-')
            ++next;
        start = next;
    }
    out.append(text.sliced(copied));
}

}  // namespace

QString replacingViewportUnits(const QString& text, double width, double height)
{
    if (!text.contains(u'v'))
        return text;
    QString out;
    out.reserve(text.size());
    const QStringView all(text);
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype url = text.indexOf(u"url(", position);
        if (url < 0)
            break;
        replaceUnits(all.sliced(position, url - position), width, height, out);
        const qsizetype close = text.indexOf(u')', url);
        const qsizetype end = close < 0 ? text.size() : close + 1;
        out.append(all.sliced(url, end - url));
        position = end;
    }
    replaceUnits(all.sliced(position), width, height, out);
    return out;
}

}  // namespace verrin::svg
