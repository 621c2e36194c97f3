// The canonical form of Markdown, of a whole text at once or of a long text
// piece by piece (PieceScan). Each piece's form is kept in the shared cache,
// and with the scan of the text, so that after an edit only the edited piece
// is parsed again, and the forms of the pieces that a scan took from an
// earlier one are not even looked up.

#include "QuilletEditor/EditorBlock.h"

#include "QuilletEditor/BlockNode.h"
#include "QuilletEditor/CanonicalCache.h"
#include "QuilletEditor/EditorBlock_p.h"
#include "QuilletEditor/LinkDefinitions.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/PieceScan.h"
#include "QuilletEditor/QuilletAttributes.h"

#include <QHash>

#include <mutex>

namespace verrin {

namespace {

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
        // span, which the parser reads before links, and a "$" with one of the
        // paragraph into a formula, which decides how the paragraph writes its
        // own: such a line is parsed.
        if (!linkedImageLinePattern().match(trimmed).hasMatch() || trimmed.contains(u'`') || trimmed.contains(u'$'))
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

// The form of one piece: its referencing raw blocks first, then a NUL, then
// its Markdown; from the shared cache under `keyHead` and the piece.
QString pieceForm(QStringView piece, const QString& keyHead, const QString& definitions)
{
    QString key;
    key.reserve(keyHead.size() + piece.size());
    key += keyHead;
    key += piece;
    if (std::optional<QString> value = CanonicalCache::shared().find(key))
        return *value;
    const Writing writing = writeCanonical(piece.toString(), &definitions);
    QString value = writing.rawBlockReferences + u'\0' + writing.markdown;
    CanonicalCache::shared().insert(key, value);
    return value;
}

}  // namespace

const QRegularExpression& linkedImageLinePattern()
{
    // A destination as the parser reads it, with no title: in angle
    // brackets, or bare with its parentheses balanced (one level deep). A ")"
    // of its own would end it early, and what followed would be text.
    static const QString destination = QStringLiteral(R"((<(?:\\.|[^\s<>\\])*>|(?:\\.|[^\s()<\\]|\((?:\\.|[^\s()\\])*\))+))");
    static const QRegularExpression pattern(QStringLiteral(R"(^\[!\[((?:\\.|[^\\\]])*)\]\()") + destination
                                            + QStringLiteral(R"(\)\]\()") + destination + QStringLiteral(R"(\)$)"));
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
    if (text.size() < 2 * PieceScan::minimumPieceLength)
        return canonicalMarkdownUncached(text);
    const std::shared_ptr<const PieceScan> earlier = PieceScan::recent().closestTo(text);
    auto scan = std::make_shared<PieceScan>(PieceScan::of(text, earlier.get()));
    if (scan->pieceCount() == 1)
        return canonicalMarkdownUncached(text);
    // The pieces' links find their definitions through these, so the text
    // may hold no definition that they leave out.
    const QString definitions = MarkdownBlockPreserver::usableOf(scan->definitions());
    if (scan->definitionMarks() != definitions.count(u'\n'))
        return canonicalMarkdownUncached(text);
    const bool earlierForms = earlier && !earlier->forms().empty() && earlier->formDefinitions() == definitions;
    // Pieces are cached apart from the units of the source merge.
    const QString keyHead = u'\u0001' + definitionsName(definitions) + u'\u0002';
    std::vector<QString> forms;
    forms.reserve(scan->pieceCount());
    QString written;
    written.reserve(text.size());
    QString rawBlockReferences;
    for (std::size_t i = 0; i < scan->pieceCount(); ++i) {
        const std::optional<std::size_t> same = scan->earlierPiece(i);
        if (earlierForms && same) {
            forms.push_back(earlier->forms()[*same]);
        } else {
            QStringView piece = QStringView(text).sliced(scan->pieceStart(i), scan->pieceEnd(i) - scan->pieceStart(i));
            // The blank lines between pieces belong to neither.
            while (piece.endsWith(u'\n'))
                piece.chop(1);
            forms.push_back(pieceForm(piece, keyHead, definitions));
        }
        const QString& value = forms.back();
        const qsizetype separator = value.indexOf(u'\0');
        rawBlockReferences += value.first(separator);
        if (separator + 1 < value.size()) {
            if (!written.isEmpty())
                written += QStringLiteral("\n\n");
            written += QStringView(value).sliced(separator + 1);
        }
    }
    const QString scanDefinitions = scan->definitions();
    scan->setForms(std::move(forms), definitions);
    PieceScan::recent().remember(std::move(scan));
    return finished(written, rawBlockReferences, scanDefinitions);
}

}  // namespace verrin
