/*
 * Computes the encoded size directly from the UTF-16 units, without building the UTF-8 text.
 */
#include "svg/TextMeasure.h"

namespace verrin::svg {

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            length += 1;
        else if (unit < 0x800)
            length += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // The pair is one character; skipping its second unit keeps it from being counted
            // again.
            length += 4;
            ++i;
        } else
            length += 3;
    }
    return length;
}

}  // namespace verrin::svg
