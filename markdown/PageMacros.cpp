/*
 * Replaces macros in one forward scan over the body's UTF-8 bytes, copying the stretches between
 * them unchanged. The cursors for code ranges and closing braces only move forward, so earlier
 * text is not searched again. Inserted values are not scanned, so a macro inside a field's value
 * stays as written.
 */
#include "markdown/PageMacros.h"

#include "base/UnicodeText.h"
#include "markdown/ByteText_p.h"
#include "markdown/Md4c.h"

#include <QByteArray>

#include <algorithm>

namespace verrin::PageMacros {

QString expandPageMacros(const QString& body, const QMap<QString, QString>& fields)
{
    if (fields.isEmpty() || indexOfPair(body, u"{{") < 0)
        return body;
    const QByteArray bytes = body.toUtf8();
    if (bytes.size() < 2 || bytes.size() > md4c::maxInputBytes)
        return body;

    const std::vector<md4c::ByteRange> code = md4c::codeRanges(bytes);
    size_t codeIndex = 0;
    qsizetype budget = std::max(minInsertionBudget, bytes.size());
    const QByteArrayView prefix = "page.";

    QByteArray result;
    qsizetype copied = 0;
    qsizetype close = -1;  // start of the "}}" found last; searches only move forward
    for (qsizetype i = 0; i + 1 < bytes.size();) {
        if (bytes[i] != '{' || bytes[i + 1] != '{') {
            ++i;
            continue;
        }
        // The last "}}" found is reused while it still lies beyond this opening, which spares a
        // new search for each "{{".
        if (close < i + 2) {
            close = indexOfPair(bytes, "}}", i + 2);
            if (close < 0)
                break;  // no later "{{" can close either
        }
        const qsizetype end = close + 2;
        while (codeIndex < code.size() && code[codeIndex].end <= i)
            ++codeIndex;
        // Ranges ending at or before i are already skipped, so the next one overlaps the macro
        // exactly when it starts before the macro's end.
        const bool inCode = codeIndex < code.size() && code[codeIndex].start < end;
        const QByteArrayView macro = trimmedSpacesAndTabs(QByteArrayView(bytes).sliced(i + 2, close - i - 2));
        if (close - i > maxMacroBytes || inCode || macro.size() <= prefix.size() || !macro.startsWith(prefix)) {
            // Moving one byte lets "{{{ page.x }}" match at its second brace, keeping the first as
            // text.
            ++i;
            continue;
        }
        const auto field = fields.constFind(decodeUTF8(std::string_view(macro.sliced(prefix.size()).data(),
                                                                         size_t(macro.size() - prefix.size()))));
        const QByteArray value = field == fields.constEnd() ? QByteArray() : field->toUtf8();
        // A value over the budget leaves its macro as written; a later, smaller one may still fit.
        if (field == fields.constEnd() || value.size() > budget) {
            ++i;
            continue;
        }
        result.append(QByteArrayView(bytes).sliced(copied, i - copied));
        result.append(value);
        budget -= value.size();
        copied = end;
        i = end;
    }
    if (copied == 0)
        return body;
    result.append(QByteArrayView(bytes).sliced(copied));
    return decodeUTF8(std::string_view(result.constData(), size_t(result.size())));
}

}  // namespace verrin::PageMacros
