#include "QuilletEditor/surface/RichTextStorage.h"

#include "QuilletEditor/ParagraphStyle.h"
#include "QuilletEditor/PresentationIntent.h"
#include "QuilletEditor/QuilletAttributes.h"
#include "base/shaping/StyleFallback.h"

#include <QMutex>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace verrin {

namespace {

// The keys met while encoding, by id, so that decoding finds them again.
class KeyRegistry {
public:
    static KeyRegistry& shared()
    {
        static KeyRegistry registry;
        return registry;
    }
    void note(const AttributeKey& key)
    {
        QMutexLocker lock(&m_mutex);
        m_keys.insert(key.id(), &key);
    }
    const AttributeKey* find(int id)
    {
        QMutexLocker lock(&m_mutex);
        return m_keys.value(id, nullptr);
    }

private:
    QMutex m_mutex;
    QHash<int, const AttributeKey*> m_keys;
};

int propertyOf(const AttributeKey& key)
{
    KeyRegistry::shared().note(key);
    return QTextFormat::UserProperty + key.id();
}

// The keys whose values the formats hold in their own properties.
bool isVisualKey(const AttributeKey& key)
{
    return key == TextAttribute::font() || key == TextAttribute::foregroundColor()
        || key == TextAttribute::backgroundColor() || key == TextAttribute::strikethroughStyle()
        || key == TextAttribute::underlineStyle();
}

// A document finds its formats by a hash that sees only Qt's own value
// types; the editor's values (presentation intents, lists, identities) all
// hash alike, and a page of distinct paragraphs would make every format
// lookup compare against all of them. This property carries their hash.
constexpr int valueHashProperty = QTextFormat::UserProperty + 0xFFFFF;
// Characters that a styled face cannot draw are shown in a plainer face of
// the font (never as boxes); this property keeps the font the text has, which
// is what is read back.
constexpr int styledFontProperty = QTextFormat::UserProperty + 0xFFFFE;

template <class T> const T* valueOf(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(value.constData()) : nullptr;
}

size_t valueHash(const QVariant& value)
{
    if (const auto* intent = valueOf<PresentationIntent>(value)) {
        size_t hash = 0;
        for (const PresentationIntent::Component& component : intent->components())
            hash = qHashMulti(hash, component.identity, int(component.kind), component.value);
        return hash;
    }
    if (const auto* integers = valueOf<QList<qint64>>(value))
        return qHashRange(integers->begin(), integers->end());
    if (const auto* integer = valueOf<qint64>(value))
        return ::qHash(*integer);  // not one of ours for our types
    return 0;
}

void setUserProperties(QTextFormat& format, const TextAttributes& attributes, bool visualToo)
{
    size_t hash = 0;
    for (const TextAttributes::Entry& entry : attributes.entries()) {
        if (visualToo || !isVisualKey(*entry.key)) {
            format.setProperty(propertyOf(*entry.key), entry.value);
            hash = qHashMulti(hash, entry.key->id(), valueHash(entry.value));
        }
    }
    format.setProperty(valueHashProperty, int(hash & 0x7FFFFFFF));
}

void readUserProperties(const QTextFormat& format, TextAttributes& attributes)
{
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.lowerBound(QTextFormat::UserProperty); it != properties.end(); ++it)
        if (const AttributeKey* key = KeyRegistry::shared().find(it.key() - QTextFormat::UserProperty))
            attributes.set(*key, it.value());
}

bool hasFontProperties(const QTextCharFormat& format)
{
    for (int property : {int(QTextFormat::FontFamilies), int(QTextFormat::FontPointSize),
                         int(QTextFormat::FontWeight), int(QTextFormat::FontItalic)})
        if (format.hasProperty(property))
            return true;
    return false;
}

// What a character format shows of a run's attributes: runs of one style
// share one format for it, made once, so that a long text does not build a
// font for each of its runs.
struct VisualStyle {
    std::optional<QFont> font;
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    bool strikethrough = false;
    bool underline = false;

    static VisualStyle of(const TextAttributes& attributes)
    {
        return {attributes.get<QFont>(TextAttribute::font()), attributes.get<QColor>(TextAttribute::foregroundColor()),
                attributes.get<QColor>(TextAttribute::backgroundColor()),
                attributes.contains(TextAttribute::strikethroughStyle()),
                attributes.contains(TextAttribute::underlineStyle())};
    }
    bool operator==(const VisualStyle&) const = default;
};

size_t qHash(const VisualStyle& style, size_t seed = 0)
{
    const auto colorHash = [](const std::optional<QColor>& color) { return color ? size_t(color->rgba64()) : 0; };
    return qHashMulti(seed, style.font ? ::qHash(*style.font) : 0, colorHash(style.foreground),
                      colorHash(style.background), style.strikethrough, style.underline);
}

QTextCharFormat makeVisualFormat(const VisualStyle& style)
{
    QTextCharFormat format;
    if (style.font)
        format.setFont(*style.font, QTextCharFormat::FontPropertiesAll);
    if (style.foreground)
        format.setForeground(*style.foreground);
    if (style.background)
        format.setBackground(*style.background);
    // After the font, which carries lines of its own.
    format.setFontStrikeOut(style.strikethrough);
    format.setFontUnderline(style.underline);
    return format;
}

// The styles' formats kept; a text's styles are few (the theme's fonts and
// colours), and past this many the kept ones are let go and made again.
constexpr qsizetype maxVisualFormats = 512;

QTextCharFormat visualFormat(const VisualStyle& style)
{
    thread_local QHash<VisualStyle, QTextCharFormat> formats;
    if (const auto found = formats.constFind(style); found != formats.constEnd())
        return *found;
    if (formats.size() >= maxVisualFormats)
        formats.clear();
    return *formats.insert(style, makeVisualFormat(style));
}

}  // namespace

RichTextStorage::RichTextStorage(QTextDocument* document, QObject* parent)
    : QObject(parent), m_document(document)
{
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    m_text = read(0, std::max(0, document->characterCount() - 1));
    connect(document, &QTextDocument::contentsChange, this, &RichTextStorage::contentsChanged);
}

QTextCharFormat RichTextStorage::charFormat(const TextAttributes& attributes)
{
    QTextCharFormat format = visualFormat(VisualStyle::of(attributes));
    setUserProperties(format, attributes, false);
    return format;
}

QTextBlockFormat RichTextStorage::blockFormat(const TextAttributes& lineFeed)
{
    QTextBlockFormat format;
    if (auto style = lineFeed.get<ParagraphStyle>(TextAttribute::paragraphStyle())) {
        format.setLeftMargin(style->headIndent);
        format.setTextIndent(style->firstLineHeadIndent - style->headIndent);
        format.setBottomMargin(style->paragraphSpacing);
        format.setTopMargin(style->paragraphSpacingBefore);
        QList<QTextOption::Tab> tabs;
        for (double stop : style->tabStops)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    setUserProperties(format, lineFeed, true);
    return format;
}

TextAttributes RichTextStorage::attributes(const QTextCharFormat& format)
{
    TextAttributes attributes;
    if (hasFontProperties(format)) {
        // Lines through and under text are attributes of their own.
        QFont font = format.hasProperty(styledFontProperty) ? format.property(styledFontProperty).value<QFont>()
                                                             : format.font();
        font.setStrikeOut(false);
        font.setUnderline(false);
        attributes.set(TextAttribute::font(), font);
    }
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        attributes.set(TextAttribute::foregroundColor(), format.foreground().color());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        attributes.set(TextAttribute::backgroundColor(), format.background().color());
    if (format.fontStrikeOut())
        attributes.set(TextAttribute::strikethroughStyle(), qint64(1));
    if (format.fontUnderline())
        attributes.set(TextAttribute::underlineStyle(), qint64(1));
    readUserProperties(format, attributes);
    return attributes;
}

TextAttributes RichTextStorage::lineFeedAttributes(const QTextBlockFormat& format)
{
    TextAttributes attributes;
    readUserProperties(format, attributes);
    return attributes;
}

bool RichTextStorage::cutsRawBlock(const AttributedString& text, CharacterRange range)
{
    const auto& key = QuilletAttributes::rawMarkdownBlock();
    if (text.isEmpty())
        return false;
    if (range.length == 0) {
        if (range.location >= text.length())
            return false;
        CharacterRange block;
        return text.attribute(key, range.location, &block).isValid() && block.location < range.location;
    }
    for (qsizetype i = std::max<qsizetype>(0, range.location); i < std::min(range.end(), text.length());) {
        CharacterRange block;
        if (!text.attribute(key, i, &block).isValid()) {
            i = block.end();
            continue;
        }
        if (block.location < range.location || block.end() > range.end())
            return true;
        i = block.end();
    }
    return false;
}

void RichTextStorage::setText(const AttributedString& text)
{
    replace({0, m_text.length()}, text);
    // The last paragraph has no line feed to carry its style: its characters
    // do, or it would keep the style the first block had before.
    if (m_document && !text.isEmpty() && !text.string().endsWith(u'\n')) {
        QTextCursor cursor(m_document);
        cursor.movePosition(QTextCursor::End);
        cursor.setBlockFormat(blockFormat(text.attributesAt(text.length() - 1)));
    }
}

void RichTextStorage::replace(CharacterRange range, const AttributedString& replacement)
{
    if (!m_document)
        return;
    const QScopedValueRollback facesShown(m_facesShown, true);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insert(cursor, replacement);
    showPlainerFaces(cursor, range.location, replacement.length());
    cursor.endEditBlock();
}

void RichTextStorage::insert(QTextCursor& cursor, const AttributedString& text)
{
    const QString& string = text.string();
    for (const AttributedString::Run& run : text.runs()) {
        const QTextCharFormat format = charFormat(run.attributes);
        qsizetype start = run.range.location;
        while (start < run.range.end()) {
            const qsizetype lineFeed = string.indexOf(u'\n', start);
            const qsizetype end = lineFeed < 0 ? run.range.end() : std::min(lineFeed, run.range.end());
            if (end > start)
                cursor.insertText(string.mid(start, end - start), format);
            if (end < run.range.end()) {
                // The block this line feed ends takes its attributes; the rest
                // of the block it splits keeps the format it had.
                const QTextBlockFormat rest = cursor.blockFormat();
                cursor.setBlockFormat(blockFormat(run.attributes));
                cursor.insertBlock(rest, format);
            }
            start = end + 1;
        }
    }
}

void RichTextStorage::changeAttributes(CharacterRange range, const std::function<void(TextAttributes&)>& change)
{
    if (!m_document || range.length <= 0)
        return;
    // Runs are collected first: writing formats changes the text's runs.
    std::vector<std::pair<CharacterRange, TextAttributes>> changes;
    m_text.forEachRun(range, [&](const TextAttributes& attributes, CharacterRange run) {
        TextAttributes changed = attributes;
        change(changed);
        changes.emplace_back(run, std::move(changed));
    });
    const QScopedValueRollback facesShown(m_facesShown, true);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (const auto& [run, attributes] : changes) {
        // Line feeds are block separators: their attributes live in the block format.
        qsizetype start = run.location;
        while (start < run.end()) {
            const qsizetype lineFeed = m_text.string().indexOf(u'\n', start);
            const qsizetype end = lineFeed < 0 ? run.end() : std::min(lineFeed, run.end());
            if (end > start) {
                cursor.setPosition(int(start));
                cursor.setPosition(int(end), QTextCursor::KeepAnchor);
                cursor.setCharFormat(charFormat(attributes));
            }
            if (end < run.end()) {
                cursor.setPosition(int(end));
                cursor.setBlockFormat(blockFormat(attributes));
            }
            start = end + 1;
        }
    }
    showPlainerFaces(cursor, range.location, range.length);
    cursor.endEditBlock();
}

std::vector<std::pair<CharacterRange, QTextCharFormat>> RichTextStorage::plainerFaces(qsizetype position,
                                                                                    qsizetype length) const
{
    const qsizetype end = position + length;
    std::vector<std::pair<CharacterRange, QTextCharFormat>> changes;
    for (QTextBlock block = m_document->findBlock(int(position)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (fragment.position() + fragment.length() <= position || fragment.position() >= end
                || format.hasProperty(styledFontProperty))
                continue;
            const QFont font = format.font();
            for (const StyleFallback& fallback : styleFallbacks(fragment.text(), font)) {
                QTextCharFormat plainer = format;
                plainer.setFontItalic(fallback.font.italic());
                plainer.setFontWeight(fallback.font.weight());
                plainer.setProperty(styledFontProperty, font);
                changes.emplace_back(CharacterRange{fragment.position() + fallback.start, fallback.length}, plainer);
            }
        }
    }
    return changes;
}

void RichTextStorage::showPlainerFaces(QTextCursor& cursor, qsizetype position, qsizetype length)
{
    for (const auto& [range, format] : plainerFaces(position, length)) {
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

void RichTextStorage::contentsChanged(int position, int removed, int added)
{
    const qsizetype documentLength = std::max(0, m_document->characterCount() - 1);
    // The document counts its final block separator in some reports; the
    // lengths on both sides tell what really changed.
    const qsizetype start = std::clamp<qsizetype>(position, 0, std::min(documentLength, m_text.length()));
    const qsizetype newLength = std::clamp<qsizetype>(added, 0, documentLength - start);
    const qsizetype oldLength = m_text.length() - (documentLength - newLength);
    if (oldLength < 0 || start + oldLength > m_text.length()) {
        m_text = read(0, documentLength);
        return;
    }
    const bool cut = removed > 0 && cutsRawBlock(m_text, {start, oldLength});
    m_text.replaceCharacters({start, oldLength}, read(start, newLength));
    if (cut)
        Q_EMIT rawBlockCut();
    // Text typed in a styled face that cannot draw it: a plainer face shows
    // it, in the same step of undo as the typing, once the change is done.
    // Only the changed text is looked at then, with whatever more typing
    // came in meanwhile: a long text is not read again for each keystroke.
    if (newLength > 0 && !m_facesShown)
        noteUnshownFaces(start, newLength);
}

void RichTextStorage::noteUnshownFaces(qsizetype start, qsizetype length)
{
    // Kept as a start and a distance from the end, which later changes
    // before or after the range leave true for what it covers.
    const qsizetype fromEnd = m_text.length() - (start + length);
    if (m_unshownFaces) {
        m_unshownFaces->start = std::min(m_unshownFaces->start, start);
        m_unshownFaces->fromEnd = std::min(m_unshownFaces->fromEnd, fromEnd);
        return;
    }
    m_unshownFaces = UnshownFaces{start, fromEnd};
    QPointer<RichTextStorage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_document)
            self->showTypedFaces();
    });
}

void RichTextStorage::showTypedFaces()
{
    const UnshownFaces range = *std::exchange(m_unshownFaces, std::nullopt);
    const qsizetype start = std::clamp<qsizetype>(range.start, 0, m_text.length());
    const qsizetype length = std::max<qsizetype>(0, m_text.length() - range.fromEnd - start);
    if (plainerFaces(start, length).empty())
        return;
    QTextCursor cursor(m_document);
    cursor.joinPreviousEditBlock();
    showPlainerFaces(cursor, start, length);
    cursor.endEditBlock();
}

const TextAttributes& RichTextStorage::charAttributes(const QTextFragment& fragment)
{
    const int index = fragment.charFormatIndex();
    auto found = m_charCache.find(index);
    if (found == m_charCache.end())
        found = m_charCache.insert(index, attributes(fragment.charFormat()));
    return *found;
}

const TextAttributes& RichTextStorage::separatorAttributes(const QTextBlock& block)
{
    const int index = block.blockFormatIndex();
    auto found = m_blockCache.find(index);
    if (found == m_blockCache.end())
        found = m_blockCache.insert(index, lineFeedAttributes(block.blockFormat()));
    return *found;
}

AttributedString RichTextStorage::read(qsizetype position, qsizetype length)
{
    AttributedString result;
    const qsizetype end = position + length;
    for (QTextBlock block = m_document->findBlock(int(position)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype from = std::max<qsizetype>(position, fragment.position());
            const qsizetype to = std::min<qsizetype>(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            result.append(fragment.text().mid(from - fragment.position(), to - from), charAttributes(fragment));
        }
        const qsizetype separator = block.position() + block.length() - 1;
        if (block.next().isValid() && separator >= position && separator < end)
            result.append(QStringLiteral("\n"), separatorAttributes(block));
    }
    return result;
}

}  // namespace verrin
