#include "Verrin/rendering/FormatCache.h"

#include "Verrin/rendering/TextAttributes.h"

namespace verrin {

QTextCharFormat FormatCache::fontFormat(const QFont& font)
{
    auto found = m_fonts.constFind(font);
    if (found == m_fonts.constEnd()) {
        QTextCharFormat made;
        made.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        found = m_fonts.insert(font, made);
    }
    return *found;
}

QTextCharFormat FormatCache::coloredFormat(const QFont& font, const QColor& color)
{
    const ColoredKey key{font, color};
    auto found = m_colored.constFind(key);
    if (found == m_colored.constEnd()) {
        QTextCharFormat made = fontFormat(font);
        made.setForeground(color);
        found = m_colored.insert(key, made);
    }
    return *found;
}

QTextCharFormat FormatCache::runFormat(const RunKey& key, const std::function<QTextCharFormat()>& make)
{
    auto found = m_runs.constFind(key);
    if (found == m_runs.constEnd())
        found = m_runs.insert(key, make());
    return *found;
}

QTextCharFormat FormatCache::attachmentFormat(const QTextCharFormat& base, int type, const QVariant& attachment)
{
    QTextCharFormat format = base;
    format.setObjectType(type);
    format.setProperty(TextProperty::attachment, attachment);
    format.setProperty(TextProperty::attachmentKey, ++m_attachments);
    return format;
}

namespace {

// A font's hash from two of the fields its equality compares: Qt's own hash
// of a font goes through its families and every other field, for each run
// of a page, while a rendering holds a dozen fonts.
size_t fontHash(const QFont& font)
{
    return qHashMulti(0, int(font.weight()), int(font.style()));
}

}  // namespace

size_t qHash(const FormatCache::RunKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, fontHash(key.font), quint64(key.light.rgba64()), quint64(key.dark.rgba64()), key.style);
}

size_t qHash(const FormatCache::ColoredKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, fontHash(key.font), quint64(key.color.rgba64()));
}

}  // namespace verrin
