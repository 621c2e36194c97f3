/*
 * Hands out the stored format for a font, building it on the first request and returning a copy
 * either way.
 */
#include "Verrin/rendering/FontFormats.h"

namespace verrin {

QTextCharFormat FontFormats::format(const QFont& font)
{
    auto found = m_formats.constFind(font);
    if (found == m_formats.constEnd()) {
        QTextCharFormat made;
        made.setFont(font, QTextCharFormat::FontPropertiesAll);
        found = m_formats.insert(font, made);
    }
    return *found;
}

}  // namespace verrin
