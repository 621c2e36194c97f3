#include "QuilletEditor/StorageSerializer.h"

#include "QuilletEditor/BlockNode.h"
#include "QuilletEditor/PresentationIntent.h"
#include "QuilletEditor/QuilletAttributes.h"

#include "base/UnicodeText.h"

#include <QFont>
#include <QRegularExpression>

namespace verrin::StorageSerializer {

namespace {

using Kind = PresentationIntent::Kind;

const QChar lineSeparator(0x2028);
const QChar noBreakSpace(0x00A0);

// A line of the storage: its range, and the line feed paired with it (the
// one that ends it; for the last line the one before it).
struct Line {
    TextRange range;
    std::optional<qsizetype> newline;
};

std::vector<Line> cutLines(const AttributedString& storage)
{
    std::vector<Line> lines;
    const QString& text = storage.string();
    qsizetype start = 0;
    std::optional<qsizetype> previousNewline;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n')
            continue;
        Line line{{start, i - start}, std::nullopt};
        if (i < text.size()) {
            line.newline = i;
            previousNewline = i;
        } else {
            line.newline = previousNewline;
        }
        lines.push_back(line);
        start = i + 1;
    }
    return lines;
}

std::optional<PresentationIntent> firstIntent(const AttributedString& storage, TextRange range)
{
    std::optional<PresentationIntent> found;
    storage.forEachRun(range, [&](const TextAttributes& attributes, TextRange) {
        if (found)
            return;
        if (auto intent = attributes.get<PresentationIntent>(TextAttribute::presentationIntent()); intent && !intent->isEmpty())
            found = intent;
    });
    return found;
}

Structure structureOf(const AttributedString& storage, TextRange range)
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

void listPositions(const AttributedString& storage, TextRange range, LineInfo& info)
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
bool hasMarker(const AttributedString& storage, TextRange range)
{
    bool marker = false;
    storage.forEachRun(range, [&](const TextAttributes& attributes, TextRange run) {
        marker = marker
            || (attributes.flag(QuilletAttributes::decoration()) && storage.string()[run.end() - 1] == u'\t');
    });
    return marker;
}

LineInfo lineInfo(const AttributedString& storage, TextRange range)
{
    LineInfo info;
    Structure structure = structureOf(storage, range);
    info.containers = std::move(structure.containers);
    info.leaf = std::move(structure.leaf);
    const bool heading = info.leaf.kind == Leaf::Kind::heading;
    const bool code = info.leaf.kind == Leaf::Kind::codeBlock;
    bool marker = false;
    storage.forEachRun(range, [&](const TextAttributes& attributes, TextRange run) {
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
    return trimmedWhiteSpace(text).isEmpty();
}

// A raw block's line: its source, and the lists and quotes it stands in.
LineInfo rawLine(const QString& source, const AttributedString& storage, TextRange line, qsizetype at)
{
    LineInfo info;
    info.leaf = {Leaf::Kind::rawMarkdownBlock, 0, std::nullopt, source};
    info.rawText = source;
    const TextRange raw{at, line.end() - at};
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
void splitRawBlocks(const AttributedString& storage, TextRange line, std::vector<LineInfo>& result)
{
    storage.enumerateAttribute(QuilletAttributes::rawMarkdownBlock(), line, [&](const QVariant& value, TextRange range) {
        const QStringView seen = QStringView(storage.string()).sliced(range.location, range.length);
        if (value.metaType() != QMetaType::fromType<QString>()) {
            if (range == line) {
                result.push_back(lineInfo(storage, line));
                return;
            }
            // White space, and a raw block's own marker, are no text of their own.
            bool decoration = true;
            storage.forEachRun(range, [&](const TextAttributes& attributes, TextRange) {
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
            const TextRange rest{range.location + shown.size(), seen.size() - shown.size()};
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

class TreeBuilder {
public:
    std::unique_ptr<BlockNode> build(std::vector<LineInfo>& lines)
    {
        auto root = std::make_unique<BlockNode>(BlockNode::Role::root());
        buildLevel(lines, 0, lines.size(), 0, *root);
        return root;
    }

private:
    qint64 m_identity = 1;

    std::unique_ptr<BlockNode> node(Kind kind, qint64 value = 0)
    {
        PresentationIntent::Component component;
        component.kind = kind;
        component.identity = m_identity++;
        component.value = value;
        return std::make_unique<BlockNode>(BlockNode::Role::intent(component));
    }

    static bool sameContainer(const LineInfo& first, const LineInfo& next, std::size_t depth)
    {
        if (next.containers.size() <= depth || next.containers[depth] != first.containers[depth])
            return false;
        const std::optional<qint64> a = depth < first.lists.size() ? first.lists[depth] : std::nullopt;
        const std::optional<qint64> b = depth < next.lists.size() ? next.lists[depth] : std::nullopt;
        return !a || !b || *a == *b;
    }

    void buildLevel(std::vector<LineInfo>& lines, std::size_t from, std::size_t to, std::size_t depth,
                    BlockNode& parent)
    {
        std::size_t i = from;
        while (i < to) {
            const LineInfo& line = lines[i];
            if (line.containers.size() > depth) {
                std::size_t end = i + 1;
                while (end < to && sameContainer(line, lines[end], depth))
                    ++end;
                if (line.containers[depth] == Container::quote) {
                    auto quote = node(Kind::blockQuote);
                    buildLevel(lines, i, end, depth + 1, *quote);
                    parent.children.push_back(std::move(quote));
                } else {
                    parent.children.push_back(list(lines, i, end, depth));
                }
                i = end;
                continue;
            }
            i = leaf(lines, i, to, depth, parent);
        }
    }

    std::unique_ptr<BlockNode> list(std::vector<LineInfo>& lines, std::size_t from, std::size_t to,
                                    std::size_t depth)
    {
        const bool ordered = lines[from].containers[depth] == Container::orderedList;
        auto listNode = node(ordered ? Kind::orderedList : Kind::unorderedList);
        const auto& ordinals = lines[from].ordinals;
        const qint64 start = depth < ordinals.size() && ordinals[depth] ? *ordinals[depth] : 1;
        std::size_t i = from;
        while (i < to) {
            std::size_t end = i + 1;
            while (end < to
                   && (lines[end].containers.size() > depth + 1
                       || (lines[end].containers.size() == depth + 1 && lines[end].continuesItem)))
                ++end;
            auto item = node(Kind::listItem, i == from ? start : 1);
            PresentationIntent::Component component = item->role.component;
            component.taskChecked = lines[i].task;
            item = std::make_unique<BlockNode>(BlockNode::Role::intent(component));
            // An item showing only its marker is empty.
            const bool empty = end == i + 1 && lines[i].containers.size() == depth + 1 && lines[i].rawText.isEmpty()
                && lines[i].leaf.kind == Leaf::Kind::paragraph;
            // A marker on a line of its own before a list or quote opens the
            // item with that list or quote.
            const bool markerOnly = lines[i].containers.size() == depth + 1 && lines[i].rawText.isEmpty()
                && lines[i].leaf.kind == Leaf::Kind::paragraph && !lines[i].emptyBlock && end > i + 1
                && lines[i + 1].containers.size() > depth + 1;
            if (!empty)
                buildLevel(lines, markerOnly ? i + 1 : i, end, depth + 1, *item);
            listNode->children.push_back(std::move(item));
            i = end;
        }
        return listNode;
    }

    std::size_t leaf(std::vector<LineInfo>& lines, std::size_t i, std::size_t to, std::size_t depth,
                     BlockNode& parent)
    {
        LineInfo& line = lines[i];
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
            block->runs = std::move(line.inlineRuns);
            break;
        case Leaf::Kind::paragraph:
            block = node(Kind::paragraph);
            block->runs = std::move(line.inlineRuns);
            break;
        case Leaf::Kind::codeBlock: {
            auto code = node(Kind::codeBlock);
            PresentationIntent::Component component = code->role.component;
            component.languageHint = line.leaf.language;
            block = std::make_unique<BlockNode>(BlockNode::Role::intent(component));
            QString text;
            std::size_t end = i;
            while (end < to && lines[end].containers.size() == depth && lines[end].leaf.kind == Leaf::Kind::codeBlock
                   && (!line.codeBlock || !lines[end].codeBlock || *line.codeBlock == *lines[end].codeBlock)) {
                // The line of an empty block adds no line of code.
                if (!(lines[end].emptyBlock && lines[end].rawText.isEmpty()))
                    text += lines[end].rawText + u'\n';
                ++end;
            }
            InlineRun run;
            run.text = text;
            block->runs.push_back(run);
            parent.children.push_back(std::move(block));
            return end;
        }
        }
        parent.children.push_back(std::move(block));
        return i + 1;
    }
};

}  // namespace

Structure lineStructure(const AttributedString& line)
{
    return structureOf(line, {0, line.length()});
}

std::vector<LineInfo> lineInfos(const AttributedString& storage)
{
    std::vector<LineInfo> infos;
    for (const Line& line : cutLines(storage)) {
        const std::optional<TextRange> newline =
            line.newline ? std::optional(TextRange{*line.newline, 1}) : std::nullopt;
        if (line.range.length == 0 && newline && structureOf(storage, *newline).leaf.kind == Leaf::Kind::codeBlock) {
            LineInfo info = lineInfo(storage, *newline);
            info.inlineRuns.clear();
            info.rawText.clear();
            // An empty line of code in a list item goes on with the item's code.
            info.continuesItem = !info.containers.empty() && info.containers.back() != Container::quote;
            info.task.reset();
            info.codeBlock = storage.attributesAt(*line.newline).integer(QuilletAttributes::codeBlock());
            infos.push_back(std::move(info));
            continue;
        }
        const std::size_t before = infos.size();
        if (line.range.length > 0)
            splitRawBlocks(storage, line.range, infos);
        if (infos.size() == before)
            infos.push_back(lineInfo(storage, line.range));
    }
    return infos;
}

std::vector<LineInfo> normalizeEmptyLines(std::vector<LineInfo> lines)
{
    std::vector<bool> solid(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        solid[i] = isSolid(lines[i]);
    std::vector<LineInfo> result;
    result.reserve(lines.size());
    std::optional<Leaf::Kind> previousSolid;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (solid[i]) {
            previousSolid = lines[i].leaf.kind;
            result.push_back(std::move(lines[i]));
            continue;
        }
        std::optional<std::size_t> after;
        for (std::size_t j = i + 1; j < lines.size(); ++j)
            if (solid[j]) {
                after = j;
                break;
            }
        // The nearest solid line before has been moved already: its kind is kept.
        const std::optional<Leaf::Kind> before = previousSolid;
        if (!before || !after)
            continue;
        if (*before == Leaf::Kind::codeBlock && lines[*after].leaf.kind == Leaf::Kind::codeBlock)
            continue;
        // An empty paragraph the user typed survives as one of a no-break space.
        LineInfo space;
        InlineRun run;
        run.text = QString(noBreakSpace);
        space.inlineRuns = {run};
        space.rawText = QString(noBreakSpace);
        result.push_back(space);
    }
    return result;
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

QString assemble(std::vector<LineInfo> lines)
{
    std::vector<LineInfo> normalized = normalizeEmptyLines(std::move(lines));
    const std::unique_ptr<BlockNode> root = TreeBuilder().build(normalized);
    return trimMarkerLines(BlockNode::writeMarkdown(*root, true)).join(u'\n');
}

QString serializeStorage(const AttributedString& storage)
{
    return assemble(lineInfos(storage));
}

}  // namespace verrin::StorageSerializer
