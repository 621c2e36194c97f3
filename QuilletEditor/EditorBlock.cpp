/*
 * Turns a page's Markdown into the editor's blocks and back. On the way in, the text is first
 * brought to canonical form and cut at blank lines; each chunk that is one picture or video line
 * becomes a media block, and the neighbouring chunks between such lines are gathered into one text
 * block. On the way out, each block is written by itself, and the joined result is made canonical
 * again. Addresses are held without their Markdown escapes and escaped anew when written, while
 * descriptions stay escaped throughout.
 */
#include "QuilletEditor/EditorBlock.h"

#include "QuilletEditor/InlineRun.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/EditorBlock_p.h"

#include "base/URL.h"
#include "base/UnicodeText.h"

#include <QRegularExpression>

namespace verrin {

namespace {

// A whole text that is one picture: its description, its address.
const QRegularExpression& imageLinePattern()
{
    // The description may hold escaped brackets: "a\]b" is captured whole, backslash included. The
    // address runs without white space up to the last ")".
    static const QRegularExpression pattern(QStringLiteral(R"(^!\[((?:\\.|[^\\\]])*)\]\((\S+)\)$)"));
    return pattern;
}

bool isVideoExtension(const QString& extension)
{
    return extension == u"mp4" || extension == u"m4v" || extension == u"mov" || extension == u"webm";
}

// A destination as the Markdown of a picture line writes it, read back; none
// when it is no valid address or is written in a form the line patterns do
// not read (in angle brackets, with character references).
std::optional<QString> addressOf(const QString& written)
{
    if (written.startsWith(u'<') || written.contains(u'&'))
        return std::nullopt;
    // A block holds "a_b" for a written "a\_b"; blockMarkdown escapes it again.
    const QString address = unescapeMarkdown(written);
    if (!URL::parse(address))
        return std::nullopt;
    return address;
}

QString pathExtension(const QString& address)
{
    const std::optional<URL> url = URL::parse(address);
    if (!url)
        return {};
    // Only the last path segment counts, so the dot in "/v1.2/clip" gives no extension, while
    // "/v/clip.MP4" gives "mp4".
    const QString name = url->path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : lowercased(name.sliced(dot + 1));
}

}  // namespace

EditorBlock EditorBlock::text(QString markdown)
{
    return EditorBlock(Text{std::move(markdown)});
}

EditorBlock EditorBlock::withContent(std::variant<Text, Image> content) const
{
    EditorBlock block(std::move(content));
    // The constructor has just drawn a new identity; this puts the old one back.
    block.m_id = m_id;
    return block;
}

EditorBlock EditorBlock::image(QString url, QString alt, std::optional<QString> video)
{
    return EditorBlock(Image{std::move(url), std::move(alt), std::move(video)});
}

QString EditorBlock::restoreVideoLines(QString text, const QStringList& setAside)
{
    // The closing ")" of a placeholder keeps index 1 from matching inside index 10.
    for (qsizetype i = setAside.size() - 1; i >= 0; --i)
        text.replace(videoLinePlaceholder(i), setAside[i]);
    return text;
}

std::vector<EditorBlock> EditorBlock::splitBlocks(const QString& markdown)
{
    const QString canonical = canonicalMarkdown(markdown);
    std::vector<EditorBlock> blocks;
    QStringList pending;
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        // Joined with the separator the chunks were cut at, so blank lines inside a run of text
        // come back unchanged.
        blocks.push_back(text(pending.join(QStringLiteral("\n\n"))));
        pending.clear();
    };
    // "A", "B", a picture and "C" give three blocks: the text "A\n\nB", the picture, the text "C".
    // An empty page splits into one empty chunk, which becomes an empty text block.
    for (const QString& chunk : canonical.split(QStringLiteral("\n\n"))) {
        if (std::optional<EditorBlock> media = mediaBlock(chunk)) {
            flush();
            blocks.push_back(std::move(*media));
        } else {
            pending.append(chunk);
        }
    }
    flush();
    if (blocks.empty())
        blocks.push_back(text(QString()));
    return blocks;
}

std::optional<EditorBlock> EditorBlock::mediaBlock(const QString& chunk)
{
    const QString t = trimmedWhiteSpace(chunk).toString();
    if (const QRegularExpressionMatch linked = linkedImageLinePattern().match(t); linked.hasMatch()) {
        const std::optional<QString> picture = addressOf(linked.captured(2));
        const std::optional<QString> link = addressOf(linked.captured(3));
        // A linked picture is media only if the link leads to a video file. One that links to an
        // ordinary page goes on to the plain pattern, which needs a leading "!", and so stays
        // text.
        if (picture && link && isVideoExtension(pathExtension(*link)))
            return image(*picture, linked.captured(1), *link);
    }
    const QRegularExpressionMatch plain = imageLinePattern().match(t);
    if (!plain.hasMatch())
        return std::nullopt;
    const std::optional<QString> address = addressOf(plain.captured(2));
    if (!address)
        return std::nullopt;
    std::optional<QString> video;
    if (isVideoExtension(pathExtension(*address)))
        video = *address;
    return image(*address, plain.captured(1), video);
}

std::optional<QString> EditorBlock::blockMarkdown(const EditorBlock& block)
{
    if (const Text* text = block.asText()) {
        // A blank block adds no piece, so joinBlocks puts no extra separator where it stood.
        if (trimmedWhiteSpace(text->markdown).isEmpty())
            return std::nullopt;
        return text->markdown;
    }
    const Image& media = *block.asImage();
    // The description is already escaped and goes in as it is; escaping it here would double its
    // backslashes.
    const QString picture = QStringLiteral("![") + media.alt + QStringLiteral("](") + escapeLinkDestination(media.url) + u')';
    // Equal addresses mark a video that was written as a plain picture line, so it is written as
    // one again and not as a link to itself.
    if (!media.video || *media.video == media.url)
        return picture;
    return u'[' + picture + QStringLiteral("](") + escapeLinkDestination(*media.video) + u')';
}

QString EditorBlock::joinBlocks(const std::vector<EditorBlock>& blocks)
{
    QStringList pieces;
    for (const EditorBlock& block : blocks)
        if (std::optional<QString> markdown = blockMarkdown(block))
            pieces.append(*markdown);
    return canonicalMarkdown(pieces.join(QStringLiteral("\n\n")));
}

QString EditorBlock::cleanAltText(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    // Runs one step past the end so that the last line is taken too. Line ends and the blanks
    // around them become single spaces: "a \n\n b" gives "a b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineTerminator(text[i].unicode()))
            continue;
        const QStringView piece = MarkdownBlockPreserver::trimmedSpacesAndTabs(QStringView(text).sliced(start, i - start));
        if (!piece.isEmpty())
            pieces.append(piece.toString());
        start = i + 1;
    }
    QString joined = pieces.join(u' ');
    Characters characters(joined);
    Character character;
    qsizetype count = 0;
    while (characters.next(character)) {
        if (++count > maxAltCharacters) {
            // Cuts at the start of the first character over the limit, so no character is split.
            joined.truncate(character.start);
            break;
        }
    }
    // Escaping comes after the cut: the limit counts typed characters, and no backslash is parted
    // from what it escapes. escapeText leaves "]" alone, which would end the description.
    return InlineRun::escapeText(joined).replace(u']', QStringLiteral("\\]"));
}

}  // namespace verrin
