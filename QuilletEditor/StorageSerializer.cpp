#include "QuilletEditor/StorageSerializer.h"

#include "QuilletEditor/BlockNode.h"
#include "QuilletEditor/BoundedCache.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/PresentationIntent.h"
#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/RecentTexts.h"

#include "base/UnicodeText.h"

#include <QFont>
#include <QHashFunctions>
#include <QRegularExpression>

#include <atomic>
#include <memory>

namespace verrin::StorageSerializer {

namespace {

using Kind = PresentationIntent::Kind;

const QChar lineSeparator(0x2028);
const QChar noBreakSpace(0x00A0);

// A line of the storage: its range, and the line feed paired with it (the
// one that ends it; for the last line the one before it).
struct Line {
    CharacterRange range;
    std::optional<qsizetype> newline;
};

std::vector<Line> cutLines(const AttributedString& storage)
{
    std::vector<Line> lines;
    const QString& text = storage.string();
    qsizetype start = 0;
    std::optional<qsizetype> previousNewline;
    for (qsizetype i = text.indexOf(u'\n');; i = text.indexOf(u'\n', start)) {
        if (i < 0)
            i = text.size();
        Line line{{start, i - start}, std::nullopt};
        if (i < text.size()) {
            line.newline = i;
            previousNewline = i;
        } else {
            line.newline = previousNewline;
        }
        lines.push_back(line);
        if (i == text.size())
            break;
        start = i + 1;
    }
    return lines;
}

std::optional<PresentationIntent> firstIntent(const AttributedString& storage, CharacterRange range)
{
    std::optional<PresentationIntent> found;
    storage.forEachRun(range, [&](const TextAttributes& attributes, CharacterRange) {
        if (found)
            return;
        if (auto intent = attributes.get<PresentationIntent>(TextAttribute::presentationIntent()); intent && !intent->isEmpty())
            found = intent;
    });
    return found;
}

Structure structureOf(const AttributedString& storage, CharacterRange range)
{
    Structure structure;
    const std::optional<PresentationIntent> intent = range.length > 0 ? firstIntent(storage, range) : std::nullopt;
    if (!intent)
        return structure;
    bool itemSeen = false;
    for (const PresentationIntent::Component& component : intent->components()) {
        switch (component.kind) {
        case Kind::header:
            structure.leaf = {Leaf::Kind::heading, component.value, std::nullopt, {}};
            break;
        case Kind::codeBlock:
            structure.leaf = {Leaf::Kind::codeBlock, 0, component.languageHint, {}};
            break;
        case Kind::paragraph:
            structure.leaf = {};
            break;
        case Kind::thematicBreak:
            structure.leaf = {Leaf::Kind::thematicBreak, 0, std::nullopt, {}};
            break;
        case Kind::orderedList:
            structure.containers.push_back(Container::orderedList);
            break;
        case Kind::unorderedList:
            structure.containers.push_back(Container::bulletList);
            break;
        case Kind::blockQuote:
            structure.containers.push_back(Container::quote);
            break;
        case Kind::listItem:
            // The task box of the innermost item.
            if (!itemSeen)
                structure.task = component.taskChecked;
            itemSeen = true;
            break;
        default:
            break;
        }
    }
    std::reverse(structure.containers.begin(), structure.containers.end());
    return structure;
}

InlineRun inlineRunOf(QString characters, const TextAttributes& attributes, bool headingLine, bool codeLine)
{
    InlineRun run;
    run.text = std::move(characters);
    if (const auto picture = attributes.string(QuilletAttributes::imageURL())) {
        run.imageURL = picture;
        if (const auto alt = attributes.string(QuilletAttributes::imageAlt()))
            run.text = *alt;
        run.imageTitle = attributes.string(QuilletAttributes::imageTitle());
        // A picture keeps the link it stands in, and no emphasis.
        run.link = attributes.string(QuilletAttributes::link());
        if (run.link)
            run.linkTitle = attributes.string(QuilletAttributes::linkTitle());
        return run;
    }
    const qint64 intent = attributes.integer(TextAttribute::inlinePresentationIntent()).value_or(0);
    if (const auto font = attributes.get<QFont>(TextAttribute::font())) {
        if (font->italic())
            run.flags |= InlineIntent::emphasized;
        if (headingLine ? attributes.flag(QuilletAttributes::strong()) : font->bold())
            run.flags |= InlineIntent::stronglyEmphasized;
    }
    if (attributes.flag(QuilletAttributes::inlineCode()) && !codeLine)
        run.flags |= InlineIntent::code;
    if (attributes.contains(TextAttribute::strikethroughStyle()))
        run.flags |= InlineIntent::strikethrough;
    // HTML and TeX written as the author wrote them stay so.
    run.flags |= intent & (InlineIntent::inlineHTML | InlineIntent::math);
    if (intent & InlineIntent::softBreak)
        run.text.replace(lineSeparator, u'\n');
    run.link = attributes.string(QuilletAttributes::link());
    if (run.link)
        run.linkTitle = attributes.string(QuilletAttributes::linkTitle());
    return run;
}

void listPositions(const AttributedString& storage, CharacterRange range, LineInfo& info)
{
    if (range.length <= 0)
        return;
    const std::optional<PresentationIntent> intent = firstIntent(storage, range);
    if (!intent)
        return;
    const TextAttributes& first = storage.attributesAt(range.location);
    const QList<qint64> ids = first.integers(QuilletAttributes::lists());
    const QList<qint64> starts = first.integers(QuilletAttributes::listStarts());
    const auto& components = intent->components();
    qsizetype k = 0;
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (it->kind == Kind::orderedList || it->kind == Kind::unorderedList || it->kind == Kind::blockQuote) {
            info.lists.push_back(k < ids.size() ? std::optional<qint64>(ids[k]) : std::nullopt);
            if (it->kind == Kind::blockQuote)
                info.ordinals.push_back(std::nullopt);
            else
                info.ordinals.push_back(k < starts.size() ? std::optional<qint64>(starts[k]) : std::nullopt);
            ++k;
        } else if (it->kind == Kind::listItem && !info.ordinals.empty() && !info.ordinals.back()) {
            info.ordinals.back() = it->value;
        }
    }
}

// Whether the line shows a list marker: decoration ending with a tab.
bool hasMarker(const AttributedString& storage, CharacterRange range)
{
    bool marker = false;
    storage.forEachRun(range, [&](const TextAttributes& attributes, CharacterRange run) {
        marker = marker
            || (attributes.flag(QuilletAttributes::decoration()) && storage.string()[run.end() - 1] == u'\t');
    });
    return marker;
}

LineInfo lineInfo(const AttributedString& storage, CharacterRange range)
{
    LineInfo info;
    Structure structure = structureOf(storage, range);
    info.containers = std::move(structure.containers);
    info.leaf = std::move(structure.leaf);
    const bool heading = info.leaf.kind == Leaf::Kind::heading;
    const bool code = info.leaf.kind == Leaf::Kind::codeBlock;
    bool marker = false;
    storage.forEachRun(range, [&](const TextAttributes& attributes, CharacterRange run) {
        if (attributes.flag(QuilletAttributes::decoration())) {
            if (attributes.integer(TextAttribute::inlinePresentationIntent()).value_or(0) & InlineIntent::emptyBlock)
                info.emptyBlock = true;
            marker = marker || storage.string()[run.end() - 1] == u'\t';
            return;
        }
        QString characters = storage.string().sliced(run.location, run.length);
        info.rawText += characters;
        info.inlineRuns.push_back(inlineRunOf(std::move(characters), attributes, heading, code));
    });
    listPositions(storage, range, info);
    if (code && range.length > 0)
        info.codeBlock = storage.attributesAt(range.location).integer(QuilletAttributes::codeBlock());
    info.continuesItem = !info.containers.empty() && info.containers.back() != Container::quote && range.length > 0
        && !marker;
    if (marker)
        info.task = structure.task;
    return info;
}

bool isAllWhiteSpace(QStringView text)
{
    return MarkdownBlockPreserver::isBlank(text);
}

// A raw block's line: its source, and the lists and quotes it stands in.
LineInfo rawLine(const QString& source, const AttributedString& storage, CharacterRange line, qsizetype at)
{
    LineInfo info;
    info.leaf = {Leaf::Kind::rawMarkdownBlock, 0, std::nullopt, source};
    info.rawText = source;
    const CharacterRange raw{at, line.end() - at};
    if (firstIntent(storage, raw)) {
        const Structure structure = structureOf(storage, raw);
        info.containers = structure.containers;
        listPositions(storage, raw, info);
        const bool marker = hasMarker(storage, line);
        info.continuesItem = !info.containers.empty() && info.containers.back() != Container::quote && !marker;
        if (marker)
            info.task = structure.task;
    }
    return info;
}

// The line's raw blocks apart from what the user typed around them.
void splitRawBlocks(const AttributedString& storage, CharacterRange line, std::vector<LineInfo>& result)
{
    storage.enumerateAttribute(QuilletAttributes::rawMarkdownBlock(), line, [&](const QVariant& value, CharacterRange range) {
        const QStringView seen = QStringView(storage.string()).sliced(range.location, range.length);
        if (value.metaType() != QMetaType::fromType<QString>()) {
            if (range == line) {
                result.push_back(lineInfo(storage, line));
                return;
            }
            // White space, and a raw block's own marker, are no text of their own.
            bool decoration = true;
            storage.forEachRun(range, [&](const TextAttributes& attributes, CharacterRange) {
                decoration = decoration && attributes.flag(QuilletAttributes::decoration());
            });
            if (!isAllWhiteSpace(seen) && !decoration)
                result.push_back(lineInfo(storage, range));
            return;
        }
        const QString source = value.toString();
        QString shown = source;
        shown.replace(u'\n', lineSeparator);
        if (seen.size() > shown.size() && seen.startsWith(shown)) {
            result.push_back(rawLine(source, storage, line, range.location));
            const CharacterRange rest{range.location + shown.size(), seen.size() - shown.size()};
            if (!isAllWhiteSpace(seen.sliced(shown.size())))
                result.push_back(lineInfo(storage, rest));
        } else if (seen.size() > shown.size() && seen.endsWith(shown)) {
            const qsizetype before = seen.size() - shown.size();
            if (!isAllWhiteSpace(seen.first(before)))
                result.push_back(lineInfo(storage, {range.location, before}));
            result.push_back(rawLine(source, storage, line, range.location + before));
        } else {
            result.push_back(rawLine(source, storage, line, range.location));
        }
    });
}

// ---- Assembly: lines into blocks, written by the Markdown writer ------------------

bool isSolid(const LineInfo& line)
{
    return !line.rawText.isEmpty() || line.emptyBlock || !line.containers.empty() || line.leaf.kind == Leaf::Kind::thematicBreak
        || line.leaf.kind == Leaf::Kind::codeBlock || line.leaf.kind == Leaf::Kind::rawMarkdownBlock;
}

using Lines = std::vector<const LineInfo*>;

bool sameContainer(const LineInfo& first, const LineInfo& next, std::size_t depth)
{
    if (next.containers.size() <= depth || next.containers[depth] != first.containers[depth])
        return false;
    const std::optional<qint64> a = depth < first.lists.size() ? first.lists[depth] : std::nullopt;
    const std::optional<qint64> b = depth < next.lists.size() ? next.lists[depth] : std::nullopt;
    return !a || !b || *a == *b;
}

// The lines of one code block from `i`: those at its depth whose identity
// agrees with the first's.
std::size_t codeBlockEnd(const Lines& lines, std::size_t i, std::size_t to, std::size_t depth)
{
    const LineInfo& first = *lines[i];
    std::size_t end = i;
    while (end < to && lines[end]->containers.size() == depth && lines[end]->leaf.kind == Leaf::Kind::codeBlock
           && (!first.codeBlock || !lines[end]->codeBlock || *first.codeBlock == *lines[end]->codeBlock))
        ++end;
    return end;
}

// The block that starts at line `i` of a level: a list or quote with all its
// lines, a code block, or one line.
std::size_t blockEnd(const Lines& lines, std::size_t i, std::size_t to, std::size_t depth)
{
    const LineInfo& line = *lines[i];
    if (line.containers.size() > depth) {
        std::size_t end = i + 1;
        while (end < to && sameContainer(line, *lines[end], depth))
            ++end;
        return end;
    }
    if (line.leaf.kind == Leaf::Kind::codeBlock)
        return codeBlockEnd(lines, i, to, depth);
    return i + 1;
}

class TreeBuilder {
public:
    explicit TreeBuilder(const Lines& lines) : m_lines(lines) {}

    // The blocks of lines [from, to) at the top level, as the children of `root`.
    void build(std::size_t from, std::size_t to, BlockNode& root) { buildLevel(from, to, 0, root); }

    // A node of the block's kind without content, for the first line of a
    // top-level block: what the writer needs to know of its neighbours.
    std::unique_ptr<BlockNode> placeholder(const LineInfo& line)
    {
        if (!line.containers.empty()) {
            const Container container = line.containers.front();
            return node(container == Container::quote ? Kind::blockQuote
                            : container == Container::orderedList ? Kind::orderedList
                                                                  : Kind::unorderedList);
        }
        switch (line.leaf.kind) {
        case Leaf::Kind::rawMarkdownBlock:
            return node(Kind::rawBlock);
        case Leaf::Kind::thematicBreak:
            return node(Kind::thematicBreak);
        case Leaf::Kind::heading:
            return node(Kind::header, line.leaf.level);
        case Leaf::Kind::codeBlock:
            return node(Kind::codeBlock);
        case Leaf::Kind::paragraph:
            break;
        }
        return node(Kind::paragraph);
    }

private:
    const Lines& m_lines;
    qint64 m_identity = 1;

    std::unique_ptr<BlockNode> node(Kind kind, qint64 value = 0)
    {
        PresentationIntent::Component component;
        component.kind = kind;
        component.identity = m_identity++;
        component.value = value;
        return std::make_unique<BlockNode>(BlockNode::Role::intent(component));
    }

    void buildLevel(std::size_t from, std::size_t to, std::size_t depth, BlockNode& parent)
    {
        std::size_t i = from;
        while (i < to) {
            const LineInfo& line = *m_lines[i];
            const std::size_t end = blockEnd(m_lines, i, to, depth);
            if (line.containers.size() > depth) {
                if (line.containers[depth] == Container::quote) {
                    auto quote = node(Kind::blockQuote);
                    buildLevel(i, end, depth + 1, *quote);
                    parent.children.push_back(std::move(quote));
                } else {
                    parent.children.push_back(list(i, end, depth));
                }
            } else {
                parent.children.push_back(leaf(i, end));
            }
            i = end;
        }
    }

    std::unique_ptr<BlockNode> list(std::size_t from, std::size_t to, std::size_t depth)
    {
        const bool ordered = m_lines[from]->containers[depth] == Container::orderedList;
        auto listNode = node(ordered ? Kind::orderedList : Kind::unorderedList);
        const auto& ordinals = m_lines[from]->ordinals;
        const qint64 start = depth < ordinals.size() && ordinals[depth] ? *ordinals[depth] : 1;
        std::size_t i = from;
        while (i < to) {
            std::size_t end = i + 1;
            while (end < to
                   && (m_lines[end]->containers.size() > depth + 1
                       || (m_lines[end]->containers.size() == depth + 1 && m_lines[end]->continuesItem)))
                ++end;
            const LineInfo& line = *m_lines[i];
            auto item = node(Kind::listItem, i == from ? start : 1);
            PresentationIntent::Component component = item->role.component;
            component.taskChecked = line.task;
            item = std::make_unique<BlockNode>(BlockNode::Role::intent(component));
            // An item showing only its marker is empty.
            const bool empty = end == i + 1 && line.containers.size() == depth + 1 && line.rawText.isEmpty()
                && line.leaf.kind == Leaf::Kind::paragraph;
            // A marker on a line of its own before a list or quote opens the
            // item with that list or quote.
            const bool markerOnly = line.containers.size() == depth + 1 && line.rawText.isEmpty()
                && line.leaf.kind == Leaf::Kind::paragraph && !line.emptyBlock && end > i + 1
                && m_lines[i + 1]->containers.size() > depth + 1;
            if (!empty)
                buildLevel(markerOnly ? i + 1 : i, end, depth + 1, *item);
            listNode->children.push_back(std::move(item));
            i = end;
        }
        return listNode;
    }

    // The leaf block of lines [i, end).
    std::unique_ptr<BlockNode> leaf(std::size_t i, std::size_t end)
    {
        const LineInfo& line = *m_lines[i];
        std::unique_ptr<BlockNode> block;
        switch (line.leaf.kind) {
        case Leaf::Kind::rawMarkdownBlock: {
            block = node(Kind::rawBlock);
            InlineRun run;
            run.rawMarkdownBlock = line.leaf.source;
            block->runs.push_back(run);
            break;
        }
        case Leaf::Kind::thematicBreak:
            block = node(Kind::thematicBreak);
            break;
        case Leaf::Kind::heading:
            block = node(Kind::header, line.leaf.level);
            block->runs = line.inlineRuns;
            break;
        case Leaf::Kind::paragraph:
            block = node(Kind::paragraph);
            block->runs = line.inlineRuns;
            break;
        case Leaf::Kind::codeBlock: {
            PresentationIntent::Component component = node(Kind::codeBlock)->role.component;
            component.languageHint = line.leaf.language;
            block = std::make_unique<BlockNode>(BlockNode::Role::intent(component));
            QString text;
            for (std::size_t j = i; j < end; ++j) {
                // The line of an empty block adds no line of code.
                if (!(m_lines[j]->emptyBlock && m_lines[j]->rawText.isEmpty()))
                    text += m_lines[j]->rawText + u'\n';
            }
            InlineRun run;
            run.text = text;
            block->runs.push_back(run);
            break;
        }
        }
        return block;
    }
};

// A line of the storage analysed: its LineInfo values, and the number that
// names this analysis in the keys of the written blocks.
struct AnalysedLine {
    std::vector<LineInfo> infos;
    qint64 serial = 0;
};

// What a line's analysis depends on: its characters and the attributes of its
// runs (for an empty line, those of its line feed). Attributes compare by
// identity: a run that no edit touched keeps it.
struct LineKey {
    QString text;
    std::vector<std::pair<TextAttributes, qsizetype>> runs;
    bool last = false;  // the last line, whose line feed is the one before it

    bool operator==(const LineKey& other) const
    {
        return text == other.text && last == other.last
            && std::equal(runs.begin(), runs.end(), other.runs.begin(), other.runs.end(), [](const auto& a, const auto& b) {
                   return a.first.identity() == b.first.identity() && a.second == b.second;
               });
    }
};

size_t qHash(const LineKey& key, size_t seed = 0)
{
    size_t hash = qHash(key.text, seed);
    for (const auto& [attributes, length] : key.runs)
        hash = qHashMulti(hash, attributes.identity(), length);
    return hash;
}

// Analyses of lines and written blocks, kept across calls: typing in one
// block of a long text storage analyses and writes that block again, and
// every other one comes from here. Enough for the lines of a few long pages.
constexpr int maxCachedLines = 20000;
constexpr int maxCachedBlocks = 8000;

BoundedCache<LineKey, std::shared_ptr<const AnalysedLine>>& lineCache()
{
    static BoundedCache<LineKey, std::shared_ptr<const AnalysedLine>> cache(maxCachedLines);
    return cache;
}

BoundedCache<QList<qint64>, QString>& blockCache()
{
    static BoundedCache<QList<qint64>, QString> cache(maxCachedBlocks);
    return cache;
}

std::atomic<qint64> nextSerial = 1;

std::vector<LineInfo> analyse(const AttributedString& storage, const Line& line)
{
    std::vector<LineInfo> infos;
    const std::optional<CharacterRange> newline = line.newline ? std::optional(CharacterRange{*line.newline, 1}) : std::nullopt;
    // The last line goes on a line of code after a line feed of the code's
    // own, not after the one that closes a block.
    const bool closedBlock = newline && newline->location < line.range.location
        && storage.attributesAt(newline->location).flag(QuilletAttributes::decoration());
    if (line.range.length == 0 && newline && !closedBlock
        && structureOf(storage, *newline).leaf.kind == Leaf::Kind::codeBlock) {
        LineInfo info = lineInfo(storage, *newline);
        info.inlineRuns.clear();
        info.rawText.clear();
        // An empty line of code in a list item goes on with the item's code.
        info.continuesItem = !info.containers.empty() && info.containers.back() != Container::quote;
        info.task.reset();
        info.codeBlock = storage.attributesAt(*line.newline).integer(QuilletAttributes::codeBlock());
        infos.push_back(std::move(info));
        return infos;
    }
    if (line.range.length > 0)
        splitRawBlocks(storage, line.range, infos);
    if (infos.empty())
        infos.push_back(lineInfo(storage, line.range));
    return infos;
}

std::shared_ptr<const AnalysedLine> analysedLine(const AttributedString& storage, const Line& line)
{
    LineKey key;
    key.text = storage.string().sliced(line.range.location, line.range.length);
    if (line.range.length > 0) {
        storage.forEachRun(line.range, [&](const TextAttributes& attributes, CharacterRange run) {
            key.runs.emplace_back(attributes, run.length);
        });
    } else if (line.newline) {
        key.runs.emplace_back(storage.attributesAt(*line.newline), 1);
        key.last = *line.newline < line.range.location;
    }
    if (std::optional<std::shared_ptr<const AnalysedLine>> known = lineCache().find(key))
        return *known;
    auto analysed = std::make_shared<AnalysedLine>();
    analysed->infos = analyse(storage, line);
    analysed->serial = nextSerial++;
    lineCache().insert(key, analysed);
    return analysed;
}

// A storage serialized, with its lines' analyses: a storage that shares
// most of its characters and runs with it takes the analyses of the shared
// lines by their position, without a look-up.
struct SerializedStorage {
    AttributedString storage;  // which keeps its runs' attributes, and so their identities
    std::vector<std::shared_ptr<const AnalysedLine>> analysed;  // per line of cutLines()

    const QString& text() const { return storage.string(); }
};

// Storages serialized lately: the editor serializes the block being typed
// in, and a few of its neighbours now and then.
constexpr std::size_t maxRecentStorages = 4;

RecentTexts<SerializedStorage>& recentStorages()
{
    static RecentTexts<SerializedStorage> storages(maxRecentStorages);
    return storages;
}

// The parts of a storage that an earlier one has with the same characters
// and the same runs: the first `prefix` characters, and the last `suffix`.
struct SharedLines {
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    // A line is shared with all that its analysis reads: its characters and
    // runs, and its line feed (which an empty line reads).
    bool inPrefix(const Line& line) const
    {
        return line.range.end() < prefix && (!line.newline || *line.newline < prefix);
    }
    // Also the line feed before the line, so that it starts a line in both.
    bool inSuffix(const Line& line, qsizetype length) const
    {
        const qsizetype from = length - suffix;
        return line.range.location > from && (!line.newline || *line.newline >= from);
    }
};

bool sameRun(const AttributedString::Run& a, const AttributedString::Run& b)
{
    return a.range.length == b.range.length && a.attributes.identity() == b.attributes.identity();
}

SharedLines sharedLines(const SerializedStorage& earlier, const AttributedString& storage)
{
    const TextAgreement text = TextAgreement::of(earlier.text(), storage.string());
    const std::vector<AttributedString::Run>& before = earlier.storage.runs();
    const std::vector<AttributedString::Run>& now = storage.runs();
    // Runs from the start agree where they cover the same characters alike.
    std::size_t front = 0;
    while (front < before.size() && front < now.size() && sameRun(before[front], now[front]))
        ++front;
    const qsizetype runPrefix = front < now.size() ? now[front].range.location : storage.length();
    std::size_t back = 0;
    while (back < before.size() - front && back < now.size() - front
           && sameRun(before[before.size() - 1 - back], now[now.size() - 1 - back]))
        ++back;
    const qsizetype runSuffix = back < now.size() ? storage.length() - now[now.size() - 1 - back].range.end() : storage.length();
    return {std::min(text.prefix, runPrefix), std::min(text.suffix, runSuffix)};
}

// The lines to write, with a name for each (none when they are not to be
// cached): an analysis's serial and the line's place in it.
struct NamedLines {
    Lines lines;
    std::vector<std::pair<qint64, qint64>> names;
};

const LineInfo& noBreakSpaceLine()
{
    // An empty paragraph the user typed survives as one of a no-break space.
    static const LineInfo line = [] {
        LineInfo space;
        InlineRun run;
        run.text = QString(noBreakSpace);
        space.inlineRuns = {run};
        space.rawText = QString(noBreakSpace);
        return space;
    }();
    return line;
}

// Leading and trailing empty lines dropped, those between code lines too, and
// every other empty line an empty paragraph.
NamedLines withEmptyLinesNormalized(const NamedLines& input)
{
    const Lines& lines = input.lines;
    const bool named = !input.names.empty();
    std::vector<bool> solid(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        solid[i] = isSolid(*lines[i]);
    std::vector<std::size_t> nextSolid(lines.size() + 1, lines.size());
    for (std::size_t i = lines.size(); i-- > 0;)
        nextSolid[i] = solid[i] ? i : nextSolid[i + 1];
    NamedLines result;
    std::optional<std::size_t> previousSolid;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (solid[i]) {
            previousSolid = i;
            result.lines.push_back(lines[i]);
            if (named)
                result.names.push_back(input.names[i]);
            continue;
        }
        const std::size_t after = nextSolid[i];
        if (!previousSolid || after == lines.size())
            continue;
        if (lines[*previousSolid]->leaf.kind == Leaf::Kind::codeBlock && lines[after]->leaf.kind == Leaf::Kind::codeBlock)
            continue;
        result.lines.push_back(&noBreakSpaceLine());
        if (named)
            result.names.push_back({0, 0});
    }
    return result;
}

// The Markdown of the lines: their blocks built and written, each top-level
// block's lines taken from the cache when the lines are named.
QString write(const NamedLines& input)
{
    const NamedLines normalized = withEmptyLinesNormalized(input);
    const Lines& lines = normalized.lines;
    TreeBuilder builder(lines);
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    BlockNode root(BlockNode::Role::root());
    for (std::size_t i = 0; i < lines.size();) {
        const std::size_t end = blockEnd(lines, i, lines.size(), 0);
        blocks.emplace_back(i, end);
        root.children.push_back(builder.placeholder(*lines[i]));
        i = end;
    }
    const auto writeBlock = [&](std::size_t index, const BlockNode&, bool alternate) {
        const auto [from, to] = blocks[index];
        QList<qint64> key;
        if (!normalized.names.empty()) {
            key.reserve(qsizetype(2 * (to - from) + 1));
            for (std::size_t i = from; i < to; ++i)
                key << normalized.names[i].first << normalized.names[i].second;
            key << (alternate ? 1 : 0);
            if (std::optional<QString> known = blockCache().find(key))
                return QStringList{*known};
        }
        BlockNode block(BlockNode::Role::root());
        builder.build(from, to, block);
        const BlockNode& child = *block.children.front();
        // The block's lines joined, as one entry: joined again they give the same text.
        const QString written = trimMarkerLines(alternate ? BlockNode::writeList(child, child.kind() == Kind::orderedList, true)
                                                          : BlockNode::writeBlock(child))
                                    .join(u'\n');
        if (!key.isEmpty())
            blockCache().insert(key, written);
        return QStringList{written};
    };
    return BlockNode::writeMarkdown(root, true, writeBlock).join(u'\n');
}

}  // namespace

Structure lineStructure(const AttributedString& line)
{
    return structureOf(line, {0, line.length()});
}

std::vector<LineInfo> lineInfos(const AttributedString& storage)
{
    std::vector<LineInfo> infos;
    for (const Line& line : cutLines(storage))
        for (LineInfo& info : analyse(storage, line))
            infos.push_back(std::move(info));
    return infos;
}

QStringList trimMarkerLines(QStringList lines)
{
    static const QRegularExpression markerOnly(QStringLiteral(R"(^[ >]*([-*+]|\d+[.)])?[ \t]*$)"));
    bool inFence = false;
    for (QString& line : lines) {
        qsizetype start = 0;
        while (start < line.size() && (line[start] == u'>' || line[start] == u' '))
            ++start;
        if (QStringView(line).sliced(start).startsWith(u"```")) {
            inFence = !inFence;
            continue;
        }
        // Only short lines of marks and white space can be marker-only.
        const bool marksOnly = std::all_of(line.begin(), line.end(), [](QChar c) {
            return c == u' ' || c == u'>' || c == u'\t' || c == u'-' || c == u'*' || c == u'+' || c == u'.' || c == u')'
                || (c >= u'0' && c <= u'9');
        });
        if (!inFence && marksOnly && markerOnly.match(line).hasMatch()) {
            while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
                line.chop(1);
        }
    }
    return lines;
}

QString assemble(const std::vector<LineInfo>& lines)
{
    NamedLines input;
    for (const LineInfo& line : lines)
        input.lines.push_back(&line);
    return write(input);
}

QString serializeStorage(const AttributedString& storage)
{
    auto serialized = std::make_shared<SerializedStorage>();
    serialized->storage = storage;
    const std::vector<Line> lines = cutLines(storage);
    const std::shared_ptr<const SerializedStorage> earlier = recentStorages().closestTo(storage.string());
    const SharedLines shared = earlier ? sharedLines(*earlier, storage) : SharedLines{};
    const qsizetype lineShift = earlier ? qsizetype(earlier->analysed.size()) - qsizetype(lines.size()) : 0;
    NamedLines input;
    serialized->analysed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (shared.inPrefix(line))
            serialized->analysed.push_back(earlier->analysed[i]);
        else if (shared.inSuffix(line, storage.length()))
            serialized->analysed.push_back(earlier->analysed[std::size_t(qsizetype(i) + lineShift)]);
        else
            serialized->analysed.push_back(analysedLine(storage, line));
        const AnalysedLine& entry = *serialized->analysed.back();
        for (std::size_t k = 0; k < entry.infos.size(); ++k) {
            input.lines.push_back(&entry.infos[k]);
            input.names.emplace_back(entry.serial, qint64(k));
        }
    }
    QString markdown = write(input);
    recentStorages().remember(std::move(serialized));
    return markdown;
}

}  // namespace verrin::StorageSerializer
