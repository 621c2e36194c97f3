/*
 * Makes the episode the audio player loads from what a window shows. pageEpisode() chooses the
 * audio, then a title: from the page for its own enclosure, from the file name for other audio.
 * pageSnippet() gives a title to a page whose document has none, from its first line that is not
 * blank.
 */
#include "Verrin/media/Episode.h"

#include "Verrin/loading/addresses/AddressDisplay.h"


namespace verrin {

namespace {

bool isLineBreak(QChar c)
{
    // A "\r\n" pair counts as two breaks; pageSnippet() skips the empty line between them.
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

bool isBlank(QChar c)
{
    // Tab needs its own test, as Unicode classes it as a control character and not as a space.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlank(line[start]))
        ++start;
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.sliced(start, end - start).toString();
}

// The last path segment without its extension, percent escapes decoded;
// the segment as it stands when it does not decode as UTF-8.
QString audioFileTitle(const URL& audio)
{
    // Split before decoding, so that an escaped slash stays part of the name.
    const QString segment = audio.path.section(u'/', -1);
    const QByteArray bytes = QByteArray::fromPercentEncoding(segment.toUtf8());
    QString name = QString::fromUtf8(bytes);
    if (name.contains(QChar::ReplacementCharacter) || name.isEmpty())
        return segment;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the very start is no extension: ".mp3" stays whole, while "talk.one.mp3" becomes
    // "talk.one".
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace

std::optional<Episode> pageEpisode(const AudioPage& page, const std::optional<URL>& audio)
{
    const std::optional<URL> chosen = audio ? audio : page.metadata.enclosure;
    if (!chosen)
        return std::nullopt;
    QString title;
    // Compared by address, so a followed link to the enclosure gets the page's title too.
    if (chosen == page.metadata.enclosure) {
        if (std::optional<QString> documentTitle = page.document.title())
            title = *documentTitle;
        else if (std::optional<QString> snippet = pageSnippet(page.document))
            title = *snippet;
        else
            title = page.windowTitle;
    } else {
        title = audioFileTitle(*chosen);
    }
    const QString show = page.metadata.sourceTitle.value_or(hostLabel(page.url));
    return Episode{*chosen, title, show, page.url};
}

std::optional<QString> pageSnippet(const MarkdownDocument& document)
{
    const QString text = blocksPlainText(document.blocks);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineBreak(text[end]))
            ++end;
        const QString line = trimmedBlanks(QStringView(text).sliced(start, end - start));
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.size() <= snippetLength)
            return line;
        QString prefix = line.left(snippetLength);
        // The cut may fall inside a surrogate pair, and half a character must not remain.
        if (prefix.back().isHighSurrogate())
            prefix.chop(1);
        // Cuts at the last space within the first 60 characters: one at index 55 leaves 55
        // characters and the ellipsis. Without a space all of them stay.
        if (const qsizetype space = prefix.lastIndexOf(u' '); space >= 0)
            prefix.truncate(space);
        return prefix + QChar(0x2026);
    }
    return std::nullopt;
}

}  // namespace verrin
