#include "QuilletEditor/BlockNode.h"

#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/MarkdownIntentParser.h"
#include "QuilletEditor/QuilletAttributes.h"

#include <algorithm>

namespace verrin {

namespace {

using Kind = PresentationIntent::Kind;

const QChar objectReplacement(0xFFFC);

InlineRun inlineRunOf(const QString& text, const TextAttributes& attributes)
{
    InlineRun run;
    run.text = text;
    run.flags = attributes.integer(TextAttribute::inlinePresentationIntent()).value_or(0) & InlineRun::keptFlags;
    run.link = attributes.string(TextAttribute::link());
    run.linkTitle = attributes.string(QuilletAttributes::linkTitle());
    run.imageURL = attributes.string(TextAttribute::imageURL());
    run.imageTitle = attributes.string(QuilletAttributes::imageTitle());
    run.rawMarkdownBlock = attributes.string(QuilletAttributes::rawMarkdownBlock());
    run.presentationIntent = attributes.get<PresentationIntent>(TextAttribute::presentationIntent());
    return run;
}

bool isKind(const BlockNode& node, Kind kind)
{
    return node.role.type == BlockNode::Role::Type::intent && node.role.component.kind == kind;
}

bool isList(const BlockNode& node)
{
    return isKind(node, Kind::orderedList) || isKind(node, Kind::unorderedList);
}

// "-", "*", "+", "1." or "1)" alone: the line of an empty item.
bool isBareMarker(const QString& line)
{
    if (line == u"-" || line == u"*" || line == u"+")
        return true;
    if (line.size() < 2 || (!line.endsWith(u'.') && !line.endsWith(u')')))
        return false;
    return std::all_of(line.begin(), line.end() - 1, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A line the parser reads as a thematic break: three or more of one of "-",
// "*", "_", and nothing else but spaces and tabs.
bool readsAsThematicBreak(QStringView line)
{
    const QStringView body = line.trimmed();
    if (body.isEmpty() || !QStringView(u"-*_").contains(body.front()))
        return false;
    const QChar mark = body.front();
    return body.count(mark) >= 3
        && std::all_of(body.begin(), body.end(), [&](QChar c) { return c == mark || c == u' ' || c == u'\t'; });
}

QString taskMark(const BlockNode& item)
{
    if (!isKind(item, Kind::listItem) || !item.role.component.taskChecked)
        return {};
    return *item.role.component.taskChecked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
}

// The longest run of `mark` that opens a line of `lines` (after up to three spaces).
qsizetype longestOpeningRun(const QStringList& lines, QChar mark)
{
    qsizetype longest = 0;
    for (const QString& line : lines) {
        qsizetype i = 0;
        while (i < line.size() && i < 3 && line[i] == u' ')
            ++i;
        qsizetype run = 0;
        while (i + run < line.size() && line[i + run] == mark)
            ++run;
        longest = std::max(longest, run);
    }
    return longest;
}

// Heading text that the parser would cut: white space at the ends, a final
// run of "#" that stands apart from the text (once the white space after it
// is left out).
QString escapedHeadingText(const QString& heading)
{
    QString text = withLineEdgesWritten(heading);
    qsizetype hashes = 0;
    while (hashes < text.size() && text[text.size() - 1 - hashes] == u'#')
        ++hashes;
    if (hashes > 0) {
        const qsizetype start = text.size() - hashes;
        if (start == 0 || text[start - 1] == u' ' || text[start - 1] == u'\t')
            text.insert(start, u'\\');
    }
    return text;
}

}  // namespace

std::optional<PresentationIntent::Kind> BlockNode::kind() const
{
    switch (role.type) {
    case Role::Type::intent:
        return role.component.kind;
    case Role::Type::syntheticParagraph:
        return Kind::paragraph;
    case Role::Type::root:
        break;
    }
    return std::nullopt;
}

std::unique_ptr<BlockNode> BlockNode::parseBlockTree(const AttributedString& parsed)
{
    auto root = std::make_unique<BlockNode>(Role::root());
    std::vector<BlockNode*> path{root.get()};
    qint64 nextSynthetic = -1;
    for (const AttributedString::Run& attributeRun : parsed.runs()) {
        const TextAttributes& attributes = attributeRun.attributes;
        InlineRun run = inlineRunOf(parsed.string().sliced(attributeRun.range.location, attributeRun.range.length),
                                    attributes);
        const qint64 flags = attributes.integer(TextAttribute::inlinePresentationIntent()).value_or(0);
        const bool emptyBlock = (flags & InlineIntent::emptyBlock) && run.text == objectReplacement;
        if ((run.imageURL || emptyBlock) && run.text == objectReplacement)
            run.text.clear();
        if (run.text.isEmpty() && !run.imageURL && !run.rawMarkdownBlock && !emptyBlock)
            continue;
        if (run.presentationIntent && !run.presentationIntent->isEmpty()) {
            const auto& innermostFirst = run.presentationIntent->components();
            const std::size_t depth = innermostFirst.size();
            // Outermost first, read in place.
            const auto component = [&](std::size_t i) -> const PresentationIntent::Component& {
                return innermostFirst[depth - 1 - i];
            };
            std::size_t common = 0;
            while (common < depth && common + 1 < path.size() && path[common + 1]->role.type == Role::Type::intent
                   && path[common + 1]->role.component.identity == component(common).identity)
                ++common;
            path.resize(common + 1);
            for (std::size_t i = common; i < depth; ++i) {
                auto node = std::make_unique<BlockNode>(Role::intent(component(i)));
                BlockNode* added = node.get();
                path.back()->children.push_back(std::move(node));
                path.push_back(added);
            }
            path.back()->runs.push_back(std::move(run));
        } else {
            auto node = std::make_unique<BlockNode>(Role::syntheticParagraph(nextSynthetic--));
            node->runs.push_back(std::move(run));
            BlockNode* added = node.get();
            root->children.push_back(std::move(node));
            path = {root.get(), added};
        }
    }
    return root;
}

std::optional<QString> BlockNode::firstRawBlock(const BlockNode& node)
{
    for (const InlineRun& run : node.runs)
        if (run.rawMarkdownBlock)
            return run.rawMarkdownBlock;
    return std::nullopt;
}

QStringList BlockNode::writeMarkdown(const BlockNode& node, bool separated)
{
    return writeMarkdown(node, separated, [](std::size_t, const BlockNode& child, bool alternate) {
        return alternate ? writeList(child, child.kind() == Kind::orderedList, true) : writeBlock(child);
    });
}

QStringList BlockNode::writeMarkdown(const BlockNode& node, bool separated, const ChildWriter& writeChild)
{
    QStringList lines;
    std::optional<Kind> previous;
    bool toggle = false;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const BlockNode& child = *node.children[i];
        if (i > 0 && separated)
            lines.append(QString());
        const std::optional<Kind> kind = child.kind();
        // Lists of one kind in a row alternate their markers, so that they
        // are not read as one list.
        const bool followsItsKind =
            previous && kind && *previous == *kind && (*kind == Kind::orderedList || *kind == Kind::unorderedList);
        toggle = followsItsKind && !toggle;
        lines += writeChild(i, child, toggle);
        previous = kind;
    }
    return lines;
}

QStringList BlockNode::writeBlock(const BlockNode& node)
{
    if (const std::optional<QString> source = firstRawBlock(node))
        return source->split(u'\n');
    const std::optional<Kind> kind = node.kind();
    if (!kind)
        return writeMarkdown(node, true);
    switch (*kind) {
    case Kind::header:
        return headingLines(node.role.component.value, InlineRun::writeMarkdown(node.runs));
    case Kind::paragraph:
        return paragraphLines(InlineRun::writeMarkdown(node.runs));
    case Kind::codeBlock:
        return codeBlockLines(node.role.component.languageHint, node.runs);
    case Kind::orderedList:
        return writeList(node, true, false);
    case Kind::unorderedList:
        return writeList(node, false, false);
    case Kind::blockQuote:
        return quoteLines(writeMarkdown(node, true));
    case Kind::thematicBreak:
        // "---" would open front matter on a page's first line.
        return {QStringLiteral("***")};
    case Kind::listItem:
        return writeMarkdown(node, false);
    default:
        return writeMarkdown(node, true);
    }
}

QStringList BlockNode::writeList(const BlockNode& node, bool ordered, bool alternate)
{
    if (ordered)
        return writeListWithBullet(node, QString(), alternate);
    // An item whose first line holds nothing but "-" (or "*") and spaces
    // would make a thematic break of its marker's line: such a list is
    // written with "+", which no break is made of.
    const QString bullet = alternate ? QStringLiteral("*") : QStringLiteral("-");
    QStringList lines = writeListWithBullet(node, bullet, alternate);
    for (const QString& line : lines)
        if (line.startsWith(bullet) && readsAsThematicBreak(line))
            return writeListWithBullet(node, QStringLiteral("+"), alternate);
    return lines;
}

QStringList BlockNode::writeListWithBullet(const BlockNode& node, const QString& bullet, bool alternate)
{
    qint64 offset = 0;
    if (!node.children.empty() && isKind(*node.children.front(), Kind::listItem))
        offset = std::max<qint64>(node.children.front()->role.component.value, 0) - 1;
    QStringList lines;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const QString prefix = bullet.isEmpty()
            ? QString::number(qint64(i) + offset + 1) + (alternate ? u')' : u'.') + u' '
            : bullet + u' ';
        QStringList content = writeListItem(*node.children[i]);
        const QString task = taskMark(*node.children[i]);
        // The parser reads no task box on an item line that follows a quote's line.
        if (!task.isEmpty() && !lines.isEmpty() && lines.back().trimmed().startsWith(u'>'))
            lines.append(QString());
        if (!task.isEmpty()) {
            // The box shares its line with a paragraph only: any other block
            // after it would be read as the paragraph's text.
            const auto& children = node.children[i]->children;
            // (A heading underlined over several lines starts on it too.)
            const auto firstKind = children.empty() ? std::nullopt : children.front()->kind();
            // A paragraph that begins with a soft break (a box alone on its
            // line) keeps it: the box stays alone on the marker's line.
            const bool leadingBreak = firstKind == Kind::paragraph && !children.front()->runs.empty()
                && children.front()->runs.front().text.startsWith(u'\n');
            const std::optional<QString> raw = children.empty() ? std::nullopt : firstRawBlock(*children.front());
            const bool paragraphFirst = firstKind && !raw && !leadingBreak
                && (*firstKind == Kind::paragraph
                    || (*firstKind == Kind::header && writeBlock(*children.front()).size() > 1));
            // A table (no HTML block, which starts with "<") goes on the box's
            // line, where the parser reads its header even without a pipe.
            const QStringList rawLines = raw ? raw->split(u'\n') : QStringList();
            const bool tableFirst = rawLines.size() > 1 && !rawLines.front().startsWith(u'<')
                && MarkdownBlockPreserver::isDelimiterRow(rawLines[1]);
            // The box's line is the paragraph's first to the parser: a
            // line of "-" or "=" after it would underline it as a heading.
            if (leadingBreak && !content.isEmpty())
                content.front() = escapeLineStart(content.front(), true);
            if (content.isEmpty() || !(paragraphFirst || tableFirst)) {
                // A block after a box alone on its line that cannot break
                // into a paragraph (an empty item, a list numbered other than
                // 1) keeps apart from the box's line, else it would be read
                // as the box's text or underline it.
                if (!content.isEmpty() && !leadingBreak && !content.front().isEmpty()
                    && !MarkdownIntentParser::breaksIntoParagraph(content.front()))
                    content.prepend(QString());
                content.prepend(task);
            } else
                content.front() = task + u' ' + content.front();
            // Else the parser takes the box's line and a delimiter row after
            // it for a table, even where the line holds no pipe.
            if (!tableFirst && content.size() > 1 && MarkdownBlockPreserver::isDelimiterRow(content[1]))
                content[1] = escapePipes(content[1]);
        }
        lines += listItemLines(prefix, content);
    }
    return lines;
}

QStringList BlockNode::writeListItem(const BlockNode& item)
{
    QStringList lines;
    const BlockNode* previous = nullptr;
    bool toggle = false;
    for (const auto& child : item.children) {
        const bool list = isList(*child);
        bool touches = true;
        if (isKind(*child, Kind::orderedList) && !child->children.empty()
            && isKind(*child->children.front(), Kind::listItem))
            touches = child->children.front()->role.component.value == 1 || (previous && isList(*previous));
        // Two lists of one kind in a row keep apart by their markers, as at the top.
        const bool alternates = list && previous && previous->kind() == child->kind();
        toggle = alternates && !toggle;
        QStringList written = alternates ? writeList(*child, isKind(*child, Kind::orderedList), toggle)
                                         : writeBlock(*child);
        // An empty last item would take in what follows it in this item; an
        // HTML comment, which shows nothing, keeps it empty.
        if (list && &child != &item.children.back() && !written.isEmpty() && isBareMarker(written.back().trimmed()))
            written.back() += QStringLiteral(" <!---->");
        // An empty item cannot interrupt a paragraph either: it would underline it.
        if (list && !written.isEmpty() && isBareMarker(written.front()))
            touches = false;
        if (!lines.isEmpty() && !(list && touches))
            lines.append(QString());
        lines += written;
        previous = child.get();
    }
    return lines;
}

QStringList codeFenceLines(const std::optional<QString>& language, const QStringList& code)
{
    const QChar mark = language && language->contains(u'`') ? u'~' : u'`';
    const QString fence(std::max<qsizetype>(3, longestOpeningRun(code, mark) + 1), mark);
    QStringList lines{fence + (language ? escapeInfoString(*language) : QString())};
    lines += code;
    lines.append(fence);
    return lines;
}

QStringList quoteLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return {QStringLiteral(">")};
    QStringList quoted;
    quoted.reserve(lines.size());
    for (const QString& line : lines)
        quoted.append(line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line);
    return quoted;
}

QStringList listItemLines(const QString& prefix, const QStringList& lines)
{
    if (lines.isEmpty())
        return {prefix.chopped(1)};
    const QString indent(prefix.size(), u' ');
    QStringList result;
    result.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0)
            result.append(prefix + lines[i]);
        else
            result.append(lines[i].isEmpty() ? QString() : indent + lines[i]);
    }
    return result;
}

QStringList codeBlockLines(const std::optional<QString>& language, const std::vector<InlineRun>& runs)
{
    QString text;
    for (const InlineRun& run : runs)
        text += run.text;
    // A line feed may end the last line: "\n" is one empty line, no text no line.
    if (text.isEmpty())
        return codeFenceLines(language, {});
    if (text.endsWith(u'\n'))
        text.chop(1);
    return codeFenceLines(language, text.split(u'\n'));
}

QStringList headingLines(qint64 level, const QString& markdown)
{
    const qint64 clamped = std::clamp<qint64>(level, 1, 6);
    if (markdown.contains(u'\n') && clamped <= 2) {
        QStringList lines = paragraphLines(markdown);
        lines.append(QString(3, clamped == 1 ? u'=' : u'-'));
        return lines;
    }
    QString text = markdown;
    text.replace(QStringLiteral("\\\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    const QString marks(clamped, u'#');
    if (text.isEmpty())
        return {marks};
    return {marks + u' ' + escapedHeadingText(text)};
}

}  // namespace verrin
