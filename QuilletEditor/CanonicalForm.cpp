// The canonical form of Markdown, of a whole text at once or of a long text
// piece by piece. A long text is cut at blank lines where nothing before can
// reach into what follows (the lists, quotes and fences around are closed),
// so that the canonical forms of the pieces, joined, are that of the whole;
// each piece's form is kept in the shared cache, and after an edit only the
// edited piece is parsed again.

#include "QuilletEditor/EditorBlock.h"

#include "QuilletEditor/BlockNode.h"
#include "QuilletEditor/CanonicalCache.h"
#include "QuilletEditor/EditorBlock_p.h"
#include "QuilletEditor/LinkDefinitions.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/QuilletAttributes.h"

#include <QHash>

#include <mutex>

namespace verrin {

namespace {

using MarkdownBlockPreserver::isBlank;
using MarkdownBlockPreserver::stripContainerMarkers;

// Texts shorter than twice this are written whole; longer ones in pieces of
// at least this many characters.
constexpr qsizetype minimumPieceLength = 512;

struct Writing {
    QString markdown;
    QString rawBlockReferences;  // referencingRawBlocks()
};

// The raw blocks' sources that may use a definition (they hold a "]").
QString referencingRawBlocks(const AttributedString& parsed)
{
    QString sources;
    for (const AttributedString::Run& run : parsed.runs()) {
        const auto source = run.attributes.string(QuilletAttributes::rawMarkdownBlock());
        const auto intent = run.attributes.get<PresentationIntent>(TextAttribute::presentationIntent());
        const bool frontMatter = intent && !intent->isEmpty()
            && intent->components().front().value == MarkdownBlockPreserver::rawBlockOfFrontMatter;
        if (source && !frontMatter && source->contains(u']'))
            sources += *source + u'\n';
    }
    return sources;
}

bool holdsLinkedPicture(QStringView text)
{
    // A search for one character is the fast one.
    for (qsizetype at = text.indexOf(u'['); at >= 0 && at + 2 < text.size(); at = text.indexOf(u'[', at + 1))
        if (text[at + 1] == u'!' && text[at + 2] == u'[')
            return true;
    return false;
}

// Whether each of `count` placeholders of set-aside lines came out as a
// line of its own (inside its lists and quotes).
bool placeholdersStandAlone(const QStringList& written, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const QString placeholder = videoLinePlaceholder(i);
        if (std::none_of(written.begin(), written.end(), [&](const QString& line) {
                return MarkdownBlockPreserver::trimmedSpacesAndTabs(MarkdownBlockPreserver::containerContent(line))
                    == placeholder;
            }))
            return false;
    }
    return true;
}

// Parses and writes a text, its linked-picture lines set aside where
// `setAsideLines` is set. `definitions` are those of the whole text when this
// is a piece of it.
Writing writeCanonical(const QString& text, const QString* definitions, bool setAsideLines = true)
{
    // Only lines holding "[![" can be linked-picture lines.
    QStringList lines = setAsideLines && holdsLinkedPicture(text) ? text.split(u'\n') : QStringList();
    QStringList setAside;
    for (QString& line : lines) {
        // Also inside lists and quotes, whose marks stay.
        const QStringView content
            = MarkdownBlockPreserver::trimmedSpacesAndTabs(MarkdownBlockPreserver::containerContent(line));
        const qsizetype start = content.isEmpty() ? 0 : content.data() - line.constData();
        const qsizetype end = start + content.size();
        if (start == end || line[start] != u'[')
            continue;
        const QString trimmed = line.sliced(start, end - start);
        // A backtick of the line could pair with one around it into a code
        // span, which the parser reads before links: such a line is parsed.
        if (!linkedImageLinePattern().match(trimmed).hasMatch() || trimmed.contains(u'`'))
            continue;
        // The blanks around the line stay: inside code they are code.
        line = line.first(start) + videoLinePlaceholder(setAside.size()) + line.sliced(end);
        setAside.append(trimmed);
    }
    const QString prepared = setAside.isEmpty() ? text : lines.join(u'\n');
    const AttributedString parsed = definitions ? MarkdownBlockPreserver::attributedMarkdown(prepared, *definitions)
                                                : MarkdownBlockPreserver::attributedMarkdown(prepared);
    const std::unique_ptr<BlockNode> root = BlockNode::parseBlockTree(parsed);
    const QStringList written = BlockNode::writeMarkdown(*root, true);
    // A line set aside comes back as written only as a line of its own:
    // inside a link's text across lines, say, it would read otherwise, so
    // there every line is parsed.
    if (!setAside.isEmpty() && !placeholdersStandAlone(written, setAside.size()))
        return writeCanonical(text, definitions, false);
    return {EditorBlock::restoreVideoLines(written.join(u'\n'), setAside), referencingRawBlocks(parsed)};
}

// The writer writes every link inline, but a raw block keeps its references:
// the definitions (the page's definition lines) of the labels that raw blocks
// name come after the blocks.
QString finished(QString markdown, const QString& rawBlocks, const QString& definitions)
{
    if (rawBlocks.isEmpty())
        return markdown;
    const QString folded = rawBlocks.simplified().toCaseFolded();
    QStringList used;
    for (const QString& definition : definitions.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype close = definition.indexOf(QStringLiteral("]:"));
        const QString label = definition.first(close + 1).trimmed().simplified().toCaseFolded();
        // A line that only looks like a definition would add text.
        if (folded.contains(label) && MarkdownBlockPreserver::readsAsDefinition(definition))
            used.append(definition);
    }
    if (used.isEmpty())
        return markdown;
    return markdown + (markdown.isEmpty() ? QString() : QStringLiteral("\n\n")) + used.join(u'\n');
}

// ---- Cutting a text into pieces -------------------------------------------------

// The end of the HTML block that a line starting with "<" opens, as
// openedHTMLEnd() has it.
std::optional<QString> htmlEndOfTag(QStringView line)
{
    QString end;
    if (line.startsWith(u"<!--"))
        end = QStringLiteral("-->");
    else if (line.startsWith(u"<?"))
        end = QStringLiteral("?>");
    else if (line.startsWith(u"<![CDATA["))
        end = QStringLiteral("]]>");
    else if (line.size() > 2 && line[1] == u'!' && line[2].isLetter())
        end = QStringLiteral(">");
    else {
        for (const char16_t* name : {u"script", u"pre", u"style", u"textarea"}) {
            const QStringView tag(name);
            if (line.sliced(1).startsWith(tag, Qt::CaseInsensitive)) {
                const qsizetype after = 1 + tag.size();
                if (after == line.size() || line[after] == u' ' || line[after] == u'>' || line[after] == u'\t')
                    end = QStringLiteral("</") + tag.toString() + u'>';
            }
        }
    }
    if (end.isEmpty())
        return std::nullopt;
    if (line.sliced(1).contains(end, Qt::CaseInsensitive))
        return std::nullopt;
    return end;
}

// The end of an HTML block that a line's content opens and that blank lines
// do not end (comments, processing instructions, declarations, CDATA, and
// "script", "pre", "style", "textarea"); none when it opens none or ends it
// on the same line.
std::optional<QString> openedHTMLEnd(QStringView content)
{
    qsizetype i = 0;
    while (i < content.size() && i < 3 && content[i] == u' ')
        ++i;
    const QStringView line = content.sliced(i);
    if (!line.startsWith(u'<'))
        return std::nullopt;
    return htmlEndOfTag(line);
}

// Whether a line starts a list item or a quote, an empty item included.
bool startsContainer(QStringView line)
{
    const QStringView content = MarkdownBlockPreserver::containerContent(line);
    if (content.size() != line.size())
        return true;
    const QStringView trimmed = line.trimmed();
    if (trimmed == u"-" || trimmed == u"*" || trimmed == u"+")
        return true;
    qsizetype digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= u'0' && trimmed[digits] <= u'9')
        ++digits;
    return digits > 0 && digits + 1 == trimmed.size() && (trimmed.back() == u'.' || trimmed.back() == u')');
}

// The characters of the text's front matter with the line feed after it; 0
// when it has none.
qsizetype frontMatterLength(const QString& text)
{
    if (!text.startsWith(u"---") && !text.startsWith(u"+++"))
        return 0;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const qsizetype end = MarkdownBlockPreserver::frontMatterEnd(lines);
    qsizetype length = 0;
    for (qsizetype line = 0; line <= end; ++line)
        length += lines[line].size() + 1;
    return std::min(length, text.size());
}

// What one pass over a long text finds: the start of every piece after the
// first (lines after a blank line that start at the first column and start no
// list item, outside front matter, fences and the HTML blocks that blank lines
// do not end), the text's definition lines, and how many lines hold "]:".
struct PieceScan {
    std::vector<qsizetype> starts;
    QString definitions;
    qsizetype definitionMarks = 0;
};

// The number of lines of the text that hold "]:". One search for "]" over
// the whole text is faster than one in each line.
qsizetype linesHoldingDefinitionMark(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(u']'); at >= 0 && at + 1 < text.size();) {
        if (text[at + 1] != u':') {
            at = text.indexOf(u']', at + 1);
            continue;
        }
        ++count;
        const qsizetype lineEnd = text.indexOf(u'\n', at);
        at = lineEnd < 0 ? -1 : text.indexOf(u']', lineEnd);
    }
    return count;
}

PieceScan scanPieces(const QString& text)
{
    PieceScan scan;
    MarkdownBlockPreserver::DefinitionScanner definitions;
    qsizetype position = 0;
    qsizetype pieceStart = 0;
    const auto nextLine = [&] {
        qsizetype end = text.indexOf(u'\n', position);
        if (end < 0)
            end = text.size();
        return QStringView(text).sliced(position, end - position);
    };
    // Front matter is no text: its lines give no pieces and no definitions.
    position = frontMatterLength(text);
    scan.definitionMarks = linesHoldingDefinitionMark(QStringView(text).sliced(position));
    // Without "]:" the text holds no definitions.
    const bool mayDefine = scan.definitionMarks > 0;
    MarkdownBlockPreserver::FenceTracker fence;
    bool fenceInContainer = false;
    std::optional<QString> htmlEnd;
    bool htmlInContainer = false;
    bool previousBlank = false;
    while (position <= text.size()) {
        const QStringView current = nextLine();
        const QStringView content = MarkdownBlockPreserver::containerContent(current);
        if (mayDefine)
            definitions.takeContent(content);
        const bool blank = isBlank(current);
        const bool firstColumn = !blank && !current[0].isSpace();
        // (A definition gives no block: the blocks around it stay neighbours.)
        const bool fresh = previousBlank && firstColumn && !startsContainer(current) && !isDefinitionLine(current);
        // After a blank line, a line at the first column closes every list
        // and quote, and what was open in them.
        if (fresh && fence.isOpen() && fenceInContainer)
            fence.close();
        if (fresh && htmlEnd && htmlInContainer)
            htmlEnd.reset();
        if (fresh && !fence.isOpen() && !htmlEnd && position - pieceStart >= minimumPieceLength
            && qsizetype(text.size()) - position >= minimumPieceLength) {
            scan.starts.push_back(position);
            pieceStart = position;
        }
        const bool inContainer = content.size() != current.size();
        if (fence.isOpen()) {
            // A fence closes only on a line of its own level.
            if (inContainer == fenceInContainer && fence.closes(content))
                fence.close();
            else if (fenceInContainer && !inContainer && fence.opens(content))
                fenceInContainer = false;  // the container ended; a new fence opens
        } else if (htmlEnd) {
            if (current.contains(*htmlEnd, Qt::CaseInsensitive))
                htmlEnd.reset();
        } else if (fence.opens(content)) {
            fenceInContainer = inContainer;
        } else if ((htmlEnd = openedHTMLEnd(content))) {
            htmlInContainer = inContainer;
        }
        previousBlank = blank;
        position += current.size() + 1;
    }
    scan.definitions = definitions.definitions();
    return scan;
}

// A short name for a page's definitions in the keys of its pieces, which
// would otherwise each repeat them. Names are never reused; the table is
// emptied now and then, which only costs the pieces of older definitions.
QString definitionsName(const QString& definitions)
{
    if (definitions.isEmpty())
        return {};
    constexpr qsizetype maxNames = 64;
    static std::mutex mutex;
    static QHash<QString, qint64> names;
    static qint64 next = 1;
    const std::lock_guard lock(mutex);
    if (const auto found = names.constFind(definitions); found != names.constEnd())
        return QString::number(*found);
    if (names.size() >= maxNames)
        names.clear();
    names.insert(definitions, next);
    return QString::number(next++);
}

}  // namespace

const QRegularExpression& linkedImageLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\[!\[((?:\\.|[^\\\]])*)\]\((\S+)\)\]\((\S+)\)$)"));
    return pattern;
}

QString videoLinePlaceholder(qsizetype index)
{
    return QStringLiteral("![](qk-video-line:") + QString::number(index) + u')';
}

QString EditorBlock::canonicalMarkdownUncached(const QString& text)
{
    const Writing writing = writeCanonical(text, nullptr);
    if (writing.rawBlockReferences.isEmpty())
        return writing.markdown;
    const QString body = text.sliced(frontMatterLength(text));
    return finished(writing.markdown, writing.rawBlockReferences, MarkdownBlockPreserver::definitionLines(body));
}

QString EditorBlock::canonicalMarkdown(const QString& text)
{
    if (text.size() < 2 * minimumPieceLength)
        return canonicalMarkdownUncached(text);
    const PieceScan scan = scanPieces(text);
    if (scan.starts.empty())
        return canonicalMarkdownUncached(text);
    // The pieces' links find their definitions through these, so the text
    // may hold no definition that they leave out.
    const QString definitions = MarkdownBlockPreserver::usableOf(scan.definitions);
    if (scan.definitionMarks != definitions.count(u'\n'))
        return canonicalMarkdownUncached(text);
    // Pieces are cached apart from the units of the source merge.
    const QString keyHead = u'\u0001' + definitionsName(definitions) + u'\u0002';
    QString written;
    written.reserve(text.size());
    QString rawBlockReferences;
    qsizetype from = 0;
    for (std::size_t i = 0; i <= scan.starts.size(); ++i) {
        const qsizetype to = i < scan.starts.size() ? scan.starts[i] : text.size();
        QStringView piece = QStringView(text).sliced(from, to - from);
        // The blank lines between pieces belong to neither.
        while (piece.endsWith(u'\n'))
            piece.chop(1);
        QString key;
        key.reserve(keyHead.size() + piece.size());
        key += keyHead;
        key += piece;
        std::optional<QString> value = CanonicalCache::shared().find(key);
        if (!value) {
            const Writing writing = writeCanonical(piece.toString(), &definitions);
            // The referencing raw blocks first, then a NUL, then the form.
            value = writing.rawBlockReferences + u'\0' + writing.markdown;
            CanonicalCache::shared().insert(key, *value);
        }
        const qsizetype separator = value->indexOf(u'\0');
        rawBlockReferences += value->first(separator);
        if (separator + 1 < value->size()) {
            if (!written.isEmpty())
                written += QStringLiteral("\n\n");
            written += QStringView(*value).sliced(separator + 1);
        }
        from = to;
    }
    return finished(written, rawBlockReferences, scan.definitions);
}

}  // namespace verrin
