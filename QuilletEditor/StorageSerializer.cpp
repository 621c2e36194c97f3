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

struct Line {
    AttributedString text;
    std::optional<AttributedString> newline;  // the line feed paired with it
};

// The storage cut at every line feed; each line paired with the line feed
// that ends it, the last with the one before it.
std::vector<Line> cutLines(const AttributedString& storage)
{
    std::vector<Line> lines;
    const QString& text = storage.string();
    qsizetype start = 0;
    std::optional<AttributedString> previousNewline;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n')
            continue;
        Line line{storage.substring({start, i - start}), std::nullopt};
        if (i < text.size()) {
            line.newline = storage.substring({i, 1});
            previousNewline = line.newline;
        } else {
            line.newline = previousNewline;
        }
        lines.push_back(std::move(line));
        start = i + 1;
    }
    return lines;
}

std::optional<PresentationIntent> firstIntent(const AttributedString& line)
{
    for (const AttributedString::Run& run : line.runs())
        if (auto intent = run.attributes.get<PresentationIntent>(TextAttribute::presentationIntent());
            intent && !intent->isEmpty())
            return intent;
    return std::nullopt;
}

InlineRun inlineRunOf(const QString& characters, const TextAttributes& attributes, bool headingLine, bool codeLine)
{
    InlineRun run;
    run.text = characters;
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
    // HTML and TeX written as the author wrote them stay so.
    run.flags |= intent & (InlineIntent::inlineHTML | InlineIntent::math);
    if (intent & InlineIntent::softBreak)
        run.text.replace(lineSeparator, u'\n');
    run.link = attributes.string(QuilletAttributes::link());
    if (run.link)
        run.linkTitle = attributes.string(QuilletAttributes::linkTitle());
    return run;
}

void listPositions(const AttributedString& line, LineInfo& info)
{
    if (line.isEmpty())
        return;
    const std::optional<PresentationIntent> intent = firstIntent(line);
    if (!intent)
        return;
    const TextAttributes& first = line.attributesAt(0);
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
bool hasMarker(const AttributedString& line)
{
    return std::any_of(line.runs().begin(), line.runs().end(), [&](const AttributedString::Run& run) {
        return run.attributes.flag(QuilletAttributes::decoration())
            && line.string().sliced(run.range.location, run.range.length).endsWith(u'\t');
    });
}

LineInfo lineInfo(const AttributedString& line)
{
    LineInfo info;
    const Structure structure = lineStructure(line);
    info.containers = structure.containers;
    info.leaf = structure.leaf;
    const bool heading = info.leaf.kind == Leaf::Kind::heading;
    const bool code = info.leaf.kind == Leaf::Kind::codeBlock;
    for (const AttributedString::Run& run : line.runs()) {
        if (run.attributes.flag(QuilletAttributes::decoration())) {
            if (run.attributes.integer(TextAttribute::inlinePresentationIntent()).value_or(0) & InlineIntent::emptyBlock)
                info.emptyBlock = true;
            continue;
        }
        const QString characters = line.string().sliced(run.range.location, run.range.length);
        info.rawText += characters;
        info.inlineRuns.push_back(inlineRunOf(characters, run.attributes, heading, code));
    }
    listPositions(line, info);
    if (code && !line.isEmpty())
        info.codeBlock = line.attributesAt(0).integer(QuilletAttributes::codeBlock());
    const bool marker = hasMarker(line);
    info.continuesItem = !info.containers.empty() && info.containers.back() != Container::quote && !line.isEmpty()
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
LineInfo rawLine(const QString& source, const AttributedString& line, qsizetype at)
{
    LineInfo info;
    info.leaf = {Leaf::Kind::rawMarkdownBlock, 0, std::nullopt, source};
    info.rawText = source;
    const AttributedString raw = line.substring({at, line.length() - at});
    if (firstIntent(raw)) {
        info.containers = lineStructure(raw).containers;
        listPositions(raw, info);
        const bool marker = hasMarker(line);
        info.continuesItem = !info.containers.empty() && info.containers.back() != Container::quote && !marker;
        if (marker)
            info.task = lineStructure(raw).task;
    }
    return info;
}

// The line's raw blocks apart from what the user typed around them.
std::vector<LineInfo> splitRawBlocks(const AttributedString& line)
{
    std::vector<LineInfo> result;
    bool any = false;
    line.enumerateAttribute(QuilletAttributes::rawMarkdownBlock(), {0, line.length()}, [&](const QVariant& value, TextRange range) {
        const QString seen = line.string().sliced(range.location, range.length);
        const AttributedString part = line.substring(range);
        if (value.metaType() != QMetaType::fromType<QString>()) {
            if (range.length == line.length()) {
                result.push_back(lineInfo(line));
                return;
            }
            // White space, and a raw block's own marker, are no text of their own.
            const bool decoration = std::all_of(part.runs().begin(), part.runs().end(), [](const AttributedString::Run& run) {
                return run.attributes.flag(QuilletAttributes::decoration());
            });
            if (!isAllWhiteSpace(seen) && !decoration)
                result.push_back(lineInfo(part));
            return;
        }
        any = true;
        const QString source = value.toString();
        QString shown = source;
        shown.replace(u'\n', lineSeparator);
        if (seen.size() > shown.size() && seen.startsWith(shown)) {
            result.push_back(rawLine(source, line, range.location));
            const QString rest = seen.sliced(shown.size());
            if (!isAllWhiteSpace(rest))
                result.push_back(lineInfo(line.substring({range.location + shown.size(), rest.size()})));
        } else if (seen.size() > shown.size() && seen.endsWith(shown)) {
            const QString before = seen.first(seen.size() - shown.size());
            if (!isAllWhiteSpace(before))
                result.push_back(lineInfo(line.substring({range.location, before.size()})));
            result.push_back(rawLine(source, line, range.location + before.size()));
        } else {
            result.push_back(rawLine(source, line, range.location));
        }
    });
    (void)any;
    return result;
}

// ---- Assembly: lines into blocks, written by the Markdown writer ------------------

bool isSolid(const LineInfo& line)
{
    return !line.rawText.isEmpty() || line.emptyBlock || !line.containers.empty() || line.leaf.kind == Leaf::Kind::thematicBreak
        || line.leaf.kind == Leaf::Kind::codeBlock || line.leaf.kind == Leaf::Kind::rawMarkdownBlock;
}

class TreeBuilder {
public:
    std::unique_ptr<BlockNode> build(const std::vector<LineInfo>& lines)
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

    void buildLevel(const std::vector<LineInfo>& lines, std::size_t from, std::size_t to, std::size_t depth,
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

    std::unique_ptr<BlockNode> list(const std::vector<LineInfo>& lines, std::size_t from, std::size_t to,
                                    std::size_t depth)
    {
        const bool ordered = lines[from].containers[depth] == Container::orderedList;
        auto listNode = node(ordered ? Kind::orderedList : Kind::unorderedList);
        const std::optional<qint64> start = depth < lines[from].ordinals.size() ? lines[from].ordinals[depth] : std::nullopt;
        std::size_t i = from;
        while (i < to) {
            std::size_t end = i + 1;
            while (end < to
                   && (lines[end].containers.size() > depth + 1
                       || (lines[end].containers.size() == depth + 1 && lines[end].continuesItem)))
                ++end;
            auto item = node(Kind::listItem, i == from ? start.value_or(1) : 1);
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

    std::size_t leaf(const std::vector<LineInfo>& lines, std::size_t i, std::size_t to, std::size_t depth,
                     BlockNode& parent)
    {
        const LineInfo& line = lines[i];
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
    Structure structure;
    if (line.isEmpty())
        return structure;
    const std::optional<PresentationIntent> intent = firstIntent(line);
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

std::vector<LineInfo> lineInfos(const AttributedString& storage)
{
    std::vector<LineInfo> infos;
    for (const Line& line : cutLines(storage)) {
        if (line.text.isEmpty() && line.newline && lineStructure(*line.newline).leaf.kind == Leaf::Kind::codeBlock) {
            LineInfo info = lineInfo(*line.newline);
            info.inlineRuns.clear();
            info.rawText.clear();
            // An empty line of code in a list item goes on with the item's code.
            info.continuesItem = !info.containers.empty() && info.containers.back() != Container::quote;
            info.task.reset();
            info.codeBlock = line.newline->attributesAt(0).integer(QuilletAttributes::codeBlock());
            infos.push_back(std::move(info));
            continue;
        }
        std::vector<LineInfo> split = splitRawBlocks(line.text);
        if (split.empty())
            split.push_back(lineInfo(line.text));
        for (LineInfo& info : split)
            infos.push_back(std::move(info));
    }
    return infos;
}

std::vector<LineInfo> normalizeEmptyLines(const std::vector<LineInfo>& lines)
{
    std::vector<LineInfo> result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isSolid(lines[i])) {
            result.push_back(lines[i]);
            continue;
        }
        std::optional<std::size_t> before;
        for (std::size_t j = i; j-- > 0;)
            if (isSolid(lines[j])) {
                before = j;
                break;
            }
        std::optional<std::size_t> after;
        for (std::size_t j = i + 1; j < lines.size(); ++j)
            if (isSolid(lines[j])) {
                after = j;
                break;
            }
        if (!before || !after)
            continue;
        if (lines[*before].leaf.kind == Leaf::Kind::codeBlock && lines[*after].leaf.kind == Leaf::Kind::codeBlock)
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
        if (!inFence && markerOnly.match(line).hasMatch()) {
            while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
                line.chop(1);
        }
    }
    return lines;
}

QString assemble(std::vector<LineInfo> lines)
{
    const std::unique_ptr<BlockNode> root = TreeBuilder().build(normalizeEmptyLines(lines));
    return trimMarkerLines(BlockNode::writeMarkdown(*root, true)).join(u'\n');
}

QString serializeStorage(const AttributedString& storage)
{
    return assemble(lineInfos(storage));
}

}  // namespace verrin::StorageSerializer
