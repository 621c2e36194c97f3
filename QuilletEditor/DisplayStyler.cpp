/*
 * Turns parsed Markdown into the attributed text that the editor shows. styledText() builds a
 * block tree and a Styler walks it depth first, appending to one output, while a Context copied on
 * the way down carries the depths, the list identities and an item marker still to be written. A
 * leaf is written as marker, content and closing line feed, and attributes for the whole paragraph
 * are laid over the first two once their length is settled. Markers, placeholders and closing line
 * feeds carry the decoration flag, by which styledText() finds the last line feed and drops it.
 */
#include "QuilletEditor/DisplayStyler.h"

#include "QuilletEditor/BlockNode.h"
#include "QuilletEditor/ParagraphStyle.h"
#include "QuilletEditor/QuilletAttributes.h"

#include <QRandomGenerator>

#include <algorithm>

#include <limits>

namespace verrin::DisplayStyler {

namespace {

using Kind = PresentationIntent::Kind;

// U+2028 breaks a line without ending the paragraph, so a soft break or a raw block of several
// lines stays within one paragraph.
const QChar lineSeparator(0x2028);
const QChar emptyBlockCharacter(0x200B);

// What a block inherits from the lists and quotes around it. It is copied before a change, so
// siblings do not see one another's edits. `lists` and `starts` grow together, one entry per
// enclosing list or quote, outermost first; the start is 0 for bullets and quotes.
struct Context {
    int listDepth = 0;
    int quoteDepth = 0;
    // Set by the list and used up by the item's first paragraph. It must be cleared for the item's
    // later blocks, or the marker would show again.
    std::optional<QString> pendingMarker;
    // Lines up a block that has no marker with the text after the item's marker, not with the
    // marker itself.
    bool continuesItem = false;
    QList<qint64> lists;
    QList<qint64> starts;
};

// Random from 1 up to, but not including, the largest qint64, so never 0. Neighbouring lists or
// code blocks are told apart by it, and styling the same text again gives other values.
qint64 freshIdentity()
{
    return QRandomGenerator::global()->bounded(qint64(1), std::numeric_limits<qint64>::max());
}

// With a marker, the first line starts at the indent and the tab stop sits at the hanging indent
// of the wrapped lines. List and quote depths add up: a bullet list inside a quote has an indent
// of 2 * levelIndent, and its text starts markerWidth further in.
ParagraphStyle paragraphStyle(Kind kind, const Context& context)
{
    ParagraphStyle style;
    const double indent = (context.listDepth + context.quoteDepth) * levelIndent;
    style.paragraphSpacing = spaceAfterParagraph;
    if (context.pendingMarker) {
        style.firstLineHeadIndent = indent;
        style.headIndent = indent + markerWidth;
        style.tabStops = {indent + markerWidth};
        style.defaultTabInterval = markerWidth;
    } else {
        const double start = context.continuesItem ? indent + markerWidth : indent;
        style.firstLineHeadIndent = start;
        style.headIndent = start;
    }
    if (kind == Kind::header)
        style.paragraphSpacingBefore = spaceBeforeHeading;
    return style;
}

QVariant intentValue(const std::optional<PresentationIntent>& intent)
{
    return intent ? QVariant::fromValue(*intent) : QVariant();
}

class Styler {
public:
    explicit Styler(const EditorTheme& theme) : m_theme(theme) {}

    AttributedString take() { return std::move(m_output); }

    // Leaves are written at once; items and containers recurse with an adjusted context. A kind
    // not named here adds nothing of its own: its children are styled in the same context.
    void style(const BlockNode& node, const Context& context)
    {
        switch (node.role.type) {
        case BlockNode::Role::Type::root:
            for (const auto& child : node.children)
                style(*child, context);
            return;
        case BlockNode::Role::Type::syntheticParagraph:
            leafOrRaw(node, Kind::paragraph, context);
            return;
        case BlockNode::Role::Type::intent:
            break;
        }
        const Kind kind = node.role.component.kind;
        switch (kind) {
        case Kind::header:
        case Kind::paragraph:
        case Kind::codeBlock:
        case Kind::thematicBreak:
        case Kind::rawBlock:
        case Kind::htmlBlock:
            leafOrRaw(node, kind, context);
            return;
        case Kind::listItem: {
            // An empty item shows its marker on an empty paragraph.
            if (node.children.empty()) {
                leafOrRaw(node, Kind::paragraph, context);
                return;
            }
            // Only the first child sees the marker. Of two paragraphs in an item, the first is
            // written with the marker and the second without it, indented by markerWidth to match.
            Context later = context;
            later.pendingMarker.reset();
            later.continuesItem = true;
            for (std::size_t i = 0; i < node.children.size(); ++i)
                style(*node.children[i], i == 0 ? context : later);
            return;
        }
        case Kind::orderedList:
        case Kind::unorderedList:
        case Kind::blockQuote:
            // The inner list's items set their own pendingMarker over this one, so the outer
            // marker has to be written before container() runs.
            if (context.pendingMarker) {
                // A list or quote that opens an item: the item's marker on a
                // line of its own, then the list or quote.
                markerLine(node, context);
                Context rest = context;
                rest.pendingMarker.reset();
                rest.continuesItem = true;
                container(node, kind, rest);
                return;
            }
            container(node, kind, context);
            return;
        default:
            for (const auto& child : node.children)
                style(*child, context);
        }
    }

private:
    // No marker is pending here, since style() writes and clears it first. List items are given
    // theirs in this method.
    void container(const BlockNode& node, Kind kind, const Context& context)
    {
        switch (kind) {
        case Kind::orderedList: {
            // Numbers count up from the first item's ordinal, with a negative one raised to 0; the
            // ordinals of later items are not read. A first item of 3 gives "3.", "4.", "5.".
            qint64 start = 1;
            if (!node.children.empty() && node.children.front()->role.type == BlockNode::Role::Type::intent
                && node.children.front()->role.component.kind == Kind::listItem)
                start = std::max<qint64>(node.children.front()->role.component.value, 0);
            // Drawn once, outside the loop, so that all items of the list share it.
            const qint64 identity = freshIdentity();
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                Context child = context;
                ++child.listDepth;
                child.pendingMarker = QString::number(start + qint64(i)) + u'.' + taskBox(*node.children[i]);
                child.lists.append(identity);
                child.starts.append(start);
                style(*node.children[i], child);
            }
            return;
        }
        case Kind::unorderedList: {
            const qint64 identity = freshIdentity();
            for (const auto& item : node.children) {
                Context child = context;
                ++child.listDepth;
                child.pendingMarker = QStringLiteral("•") + taskBox(*item);
                child.lists.append(identity);
                child.starts.append(0);
                style(*item, child);
            }
            return;
        }
        case Kind::blockQuote: {
            Context child = context;
            ++child.quoteDepth;
            // A quote takes an entry here too, which is why rawBlock() treats a block directly
            // inside a quote as nested.
            child.lists.append(freshIdentity());
            child.starts.append(0);
            // Without children nothing would be written, so the quote itself goes to leaf(), which
            // gives it a zero-width placeholder.
            if (node.children.empty()) {
                leafOrRaw(node, Kind::paragraph, child);
                return;
            }
            for (const auto& block : node.children)
                style(*block, child);
            return;
        }
        default:
            return;
        }
    }

    // The intent of the first run in a subtree.
    static std::optional<PresentationIntent> firstIntent(const BlockNode& node)
    {
        // A node with runs answers for itself, even if its first run has no intent; the search in
        // its parent then goes on to the next sibling.
        if (!node.runs.empty())
            return node.runs.front().presentationIntent;
        for (const auto& child : node.children)
            if (std::optional<PresentationIntent> intent = firstIntent(*child))
                return intent;
        return std::nullopt;
    }

    void markerLine(const BlockNode& node, const Context& context)
    {
        // The intent of the item around the list or quote: its own
        // components cut off.
        std::optional<PresentationIntent> intent = firstIntent(node);
        if (intent) {
            // Components run from the innermost block outwards, so those after this node's own
            // belong to the item and what surrounds it. For a quote that opens a bullet item,
            // [paragraph, blockQuote, listItem, unorderedList] is cut to [listItem,
            // unorderedList].
            const auto& components = intent->components();
            const auto own = std::find_if(components.begin(), components.end(), [&](const PresentationIntent::Component& c) {
                return c.identity == node.role.component.identity;
            });
            intent = own == components.end() ? std::nullopt
                                             : std::optional(PresentationIntent({own + 1, components.end()}));
        }
        BlockNode line(BlockNode::Role::syntheticParagraph(0));
        // leaf() takes the intent from the first run, so a run without text is added just to carry
        // it.
        InlineRun run;
        run.presentationIntent = intent;
        line.runs.push_back(run);
        leaf(line, Kind::paragraph, context);
    }

    // Held by reference, so the theme must outlive the Styler.
    const EditorTheme& m_theme;
    AttributedString m_output;

    // Empty for an ordinary item, as only a task item has taskChecked set. The box becomes part of
    // the marker, as in "2. ☑".
    static QString taskBox(const BlockNode& item)
    {
        if (item.role.type != BlockNode::Role::Type::intent || !item.role.component.taskChecked)
            return {};
        return *item.role.component.taskChecked ? QStringLiteral(" ☑") : QStringLiteral(" ☐");
    }

    // A raw block found in the node stands for the whole node: its source is shown and the runs
    // are not styled.
    void leafOrRaw(const BlockNode& node, Kind kind, const Context& context)
    {
        if (const std::optional<QString> source = BlockNode::firstRawBlock(node))
            rawBlock(*source, node, context);
        else
            leaf(node, kind, context);
    }

    QFont blockFont(const BlockNode& node, Kind kind) const
    {
        if (kind == Kind::header)
            return m_theme.headingFont(int(node.role.component.value));
        if (kind == Kind::codeBlock)
            return m_theme.codeFont();
        return m_theme.bodyFont();
    }

    // Call only with a marker pending, as it is dereferenced unchecked. The tab carries the text
    // to the tab stop that paragraphStyle() sets. The body font is used even where a heading or
    // code follows.
    void appendMarker(const Context& context, const std::optional<PresentationIntent>& intent)
    {
        TextAttributes marker;
        marker.set(TextAttribute::presentationIntent(), intentValue(intent));
        marker.set(TextAttribute::font(), m_theme.bodyFont());
        marker.set(TextAttribute::foregroundColor(), m_theme.textColor());
        marker.set(QuilletAttributes::decoration(), true);
        m_output.append(*context.pendingMarker + u'\t', marker);
    }

    // The order of steps matters: `start` and `contentStart` are noted before anything is appended
    // after them, then the runs are styled, and the attributes of the whole paragraph come last,
    // replacing what the runs set.
    void leaf(const BlockNode& node, Kind kind, const Context& context)
    {
        const QFont font = blockFont(node, kind);
        const bool code = kind == Kind::codeBlock;
        const std::optional<PresentationIntent> intent =
            node.runs.empty() ? std::nullopt : node.runs.front().presentationIntent;
        const qsizetype start = m_output.length();
        if (context.pendingMarker)
            appendMarker(context, intent);
        const qsizetype contentStart = m_output.length();
        // The runs of a rule supply only its intent; any text in them is not shown.
        if (kind == Kind::thematicBreak) {
            TextAttributes rule;
            rule.set(TextAttribute::presentationIntent(), intentValue(intent));
            rule.set(TextAttribute::font(), m_theme.bodyFont());
            rule.set(TextAttribute::foregroundColor(), m_theme.ruleColor());
            m_output.append(ruleText(), rule);
        } else {
            for (const InlineRun& run : node.runs)
                styleRun(run, font, code);
        }
        // A block without text (an empty heading, code block or quote) still
        // has a character of its own: a zero-width space, decoration.
        const bool empty = std::all_of(node.runs.begin(), node.runs.end(),
                                       [](const InlineRun& run) { return run.text.isEmpty() && !run.imageURL; });
        // A paragraph with a marker already has characters to stand on. An empty heading in an
        // item still gets the placeholder, after its marker.
        if (empty && kind != Kind::thematicBreak && !(kind == Kind::paragraph && context.pendingMarker)) {
            TextAttributes placeholder;
            placeholder.set(TextAttribute::presentationIntent(), intentValue(intent));
            placeholder.set(TextAttribute::font(), font);
            placeholder.set(TextAttribute::inlinePresentationIntent(), InlineIntent::emptyBlock);
            placeholder.set(QuilletAttributes::decoration(), true);
            m_output.append(QString(emptyBlockCharacter), placeholder);
        }
        if (kind == Kind::header) {
            // Only stretches without a link are coloured, so links in a heading keep their tint,
            // while an item's marker before it takes the heading's colour.
            if (const std::optional<QColor> color = m_theme.headingColor(int(node.role.component.value))) {
                m_output.enumerateAttribute(QuilletAttributes::link(), {start, m_output.length() - start},
                                            [&](const QVariant& link, CharacterRange range) {
                                                if (!link.isValid())
                                                    m_output.addAttribute(TextAttribute::foregroundColor(), *color, range);
                                            });
            }
        }
        // The code's last line feed gives way to the closing one appended below: "a\nb\n" becomes
        // "a\nb" and a decoration line feed. Just one is removed, so blank lines at the end of the
        // code survive.
        if (code && m_output.length() > contentStart && m_output.string().endsWith(u'\n')
            && !m_output.attributesAt(m_output.length() - 1).flag(QuilletAttributes::decoration()))
            m_output.deleteCharacters({m_output.length() - 1, 1});
        // Measured only now, after the placeholder and the deletion have settled the length. It
        // covers marker and content, not the closing line feed.
        const CharacterRange paragraph{start, m_output.length() - start};
        const ParagraphStyle style = paragraphStyle(kind, context);
        m_output.addAttribute(TextAttribute::paragraphStyle(), QVariant::fromValue(style), paragraph);
        // Laid over the colours set before, so links and headings inside a quote take the
        // secondary colour as well.
        if (context.quoteDepth > 0) {
            m_output.addAttribute(QuilletAttributes::quoteDepth(), qint64(context.quoteDepth), paragraph);
            m_output.addAttribute(TextAttribute::foregroundColor(), m_theme.secondaryColor(), paragraph);
        }
        if (code) {
            // Starts after the marker, so that an item's marker gets neither the code's identity
            // nor its background.
            const CharacterRange content{contentStart, m_output.length() - contentStart};
            m_output.addAttribute(QuilletAttributes::codeBlock(), freshIdentity(), content);
            m_output.addAttribute(TextAttribute::backgroundColor(), m_theme.codeBackgroundColor(), content);
        }
        if (!context.lists.isEmpty()) {
            m_output.addAttribute(QuilletAttributes::lists(), QVariant::fromValue(context.lists), paragraph);
            m_output.addAttribute(QuilletAttributes::listStarts(), QVariant::fromValue(context.starts), paragraph);
        }
        // The paragraph's attributes were laid before this line feed exists, so it needs its own
        // style, intent and quote depth. endsInEmptyCodeLine() recognises a code block by this
        // intent.
        TextAttributes newline;
        newline.set(TextAttribute::presentationIntent(), intentValue(intent));
        newline.set(TextAttribute::font(), font);
        newline.set(TextAttribute::foregroundColor(), m_theme.textColor());
        newline.set(QuilletAttributes::decoration(), true);
        newline.set(TextAttribute::paragraphStyle(), QVariant::fromValue(style));
        if (context.quoteDepth > 0)
            newline.set(QuilletAttributes::quoteDepth(), qint64(context.quoteDepth));
        m_output.append(QStringLiteral("\n"), newline);
    }

    void rawBlock(const QString& source, const BlockNode& node, const Context& context)
    {
        // Inside a list or quote the block keeps its place: its intent and
        // lists, and the marker of the item it starts.
        const std::optional<PresentationIntent> intent =
            node.runs.empty() ? std::nullopt : node.runs.front().presentationIntent;
        // Each enclosing list or quote adds to `lists`, so an empty one means the top level, where
        // the block gets no intent.
        const bool nested = !context.lists.isEmpty();
        const qsizetype start = m_output.length();
        if (nested && context.pendingMarker)
            appendMarker(context, intent);
        TextAttributes raw;
        raw.set(TextAttribute::font(), m_theme.codeFont());
        raw.set(TextAttribute::foregroundColor(), m_theme.secondaryColor());
        raw.set(QuilletAttributes::rawMarkdownBlock(), source);
        raw.set(TextAttribute::paragraphStyle(), QVariant::fromValue(paragraphStyle(Kind::paragraph, context)));
        if (nested) {
            raw.set(TextAttribute::presentationIntent(), intentValue(intent));
            raw.set(QuilletAttributes::lists(), QVariant::fromValue(context.lists));
            raw.set(QuilletAttributes::listStarts(), QVariant::fromValue(context.starts));
        }
        // Line feeds are replaced only in the shown copy, which makes the block one paragraph; the
        // rawMarkdownBlock attribute holds the source with its line feeds.
        QString shown = source;
        shown.replace(u'\n', lineSeparator);
        m_output.append(shown, raw);
        // appendMarker() sets no lists, so they are laid over the marker here.
        if (nested && context.pendingMarker) {
            m_output.addAttribute(QuilletAttributes::lists(), QVariant::fromValue(context.lists),
                                  {start, m_output.length() - start});
            m_output.addAttribute(QuilletAttributes::listStarts(), QVariant::fromValue(context.starts),
                                  {start, m_output.length() - start});
        }
        // Unlike the one in leaf(), this line feed has no intent, so endsInEmptyCodeLine() does
        // not take it for the end of a code block.
        TextAttributes newline;
        newline.set(TextAttribute::font(), m_theme.bodyFont());
        newline.set(TextAttribute::foregroundColor(), m_theme.textColor());
        newline.set(QuilletAttributes::decoration(), true);
        m_output.append(QStringLiteral("\n"), newline);
    }

    void styleRun(const InlineRun& run, const QFont& blockFont, bool codeLeaf)
    {
        TextAttributes attributes;
        attributes.set(TextAttribute::presentationIntent(), intentValue(run.presentationIntent));
        // An image shows its alt text, or a label if that is empty; imageAlt holds the real text,
        // so the label is not mistaken for it. Returning early means that the run's flags are not
        // applied and line feeds in the alt text are not turned into soft breaks.
        if (run.imageURL) {
            attributes.set(TextAttribute::font(), EditorTheme::addingTraits(blockFont, {true, false}));
            attributes.set(TextAttribute::foregroundColor(), m_theme.secondaryColor());
            attributes.set(QuilletAttributes::imageURL(), *run.imageURL);
            attributes.set(QuilletAttributes::imageAlt(), run.text);
            if (run.imageTitle)
                attributes.set(QuilletAttributes::imageTitle(), *run.imageTitle);
            if (run.link) {
                attributes.set(QuilletAttributes::link(), *run.link);
                if (run.linkTitle)
                    attributes.set(QuilletAttributes::linkTitle(), *run.linkTitle);
            }
            m_output.append(run.text.isEmpty() ? QStringLiteral("🖼 image") : run.text, attributes);
            return;
        }
        if (run.flags != 0)
            attributes.set(TextAttribute::inlinePresentationIntent(), run.flags);
        // In a code block leaf() marks the content as a whole, so the inline attributes are kept
        // for code within other text.
        const bool inlineCode = (run.flags & InlineIntent::code) && !codeLeaf;
        // Code in emphasis shows it too, so that it is read back.
        const QFont font = inlineCode || run.isVerbatim() ? m_theme.codeFont() : blockFont;
        attributes.set(TextAttribute::font(),
                       EditorTheme::addingTraits(font, {bool(run.flags & InlineIntent::emphasized),
                                                        bool(run.flags & InlineIntent::stronglyEmphasized)}));
        attributes.set(TextAttribute::foregroundColor(), run.isVerbatim() ? m_theme.secondaryColor() : m_theme.textColor());
        if (run.flags & InlineIntent::strikethrough)
            attributes.set(TextAttribute::strikethroughStyle(), qint64(1));
        if (run.flags & InlineIntent::stronglyEmphasized)
            attributes.set(QuilletAttributes::strong(), true);
        if (inlineCode) {
            attributes.set(TextAttribute::backgroundColor(), m_theme.codeBackgroundColor());
            attributes.set(QuilletAttributes::inlineCode(), true);
        }
        // Comes after the general colours in order to replace them: a link is tinted even when
        // verbatim, and the highlight of a link text starting with "@" takes the place of the
        // inline code background.
        if (run.link) {
            attributes.set(TextAttribute::foregroundColor(), m_theme.tint());
            if (run.text.startsWith(u'@')) {
                QColor highlight = m_theme.tint();
                highlight.setAlphaF(0.15f);
                attributes.set(TextAttribute::backgroundColor(), highlight);
                attributes.set(QuilletAttributes::mention(), true);
            } else {
                attributes.set(TextAttribute::underlineStyle(), qint64(1));
            }
            attributes.set(QuilletAttributes::link(), *run.link);
            if (run.linkTitle)
                attributes.set(QuilletAttributes::linkTitle(), *run.linkTitle);
        }
        // A soft break stays inside the paragraph: U+2028 with its flag.
        const QStringList pieces = codeLeaf ? QStringList{run.text} : run.text.split(u'\n');
        // "a\nb" is written as "a", U+2028, "b". The separator copies the run's attributes, so a
        // link or emphasis continues across the break. A code leaf is a single piece and keeps its
        // real line feeds.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                TextAttributes soft = attributes;
                soft.set(TextAttribute::inlinePresentationIntent(), run.flags | InlineIntent::softBreak);
                m_output.append(QString(lineSeparator), soft);
            }
            m_output.append(pieces[i], attributes);
        }
    }
};

}  // namespace

QString ruleText()
{
    // 24 em dashes stand for a thematic break.
    return QString(24, QChar(0x2014));
}

namespace {

// Whether the last character is the line feed that closes a code block of
// one empty line: that line has no other character to stand on.
bool endsInEmptyCodeLine(const AttributedString& output)
{
    // Needs output that is not empty and ends in a line feed, which styledText() checks first.
    const qsizetype last = output.length() - 1;
    // The line is empty only if it starts the output or follows another block's closing line feed.
    // After the paragraph "a", code of one empty line gives "a\n\n", where the middle character is
    // decoration. Code "x\n\n" also ends in two line feeds, but the first is its own and not
    // decoration, so the answer is false.
    if (last > 0
        && (output.string()[last - 1] != u'\n' || !output.attributesAt(last - 1).flag(QuilletAttributes::decoration())))
        return false;
    const auto intent = output.attributesAt(last).get<PresentationIntent>(TextAttribute::presentationIntent());
    return intent && std::any_of(intent->components().begin(), intent->components().end(),
                                 [](const PresentationIntent::Component& c) { return c.kind == Kind::codeBlock; });
}

}  // namespace

AttributedString styledText(const AttributedString& parsed, const EditorTheme& theme)
{
    const std::unique_ptr<BlockNode> root = BlockNode::parseBlockTree(parsed);
    Styler styler(theme);
    styler.style(*root, Context());
    AttributedString output = styler.take();
    // Blocks end in a line feed, and the last one would show as an extra empty line: paragraphs
    // "a" and "b" are written as "a\nb\n" and returned as "a\nb". The test for emptiness comes
    // first because the index length() - 1 needs a character.
    if (!output.isEmpty() && output.string().endsWith(u'\n')
        && output.attributesAt(output.length() - 1).flag(QuilletAttributes::decoration()) && !endsInEmptyCodeLine(output))
        output.deleteCharacters({output.length() - 1, 1});
    return output;
}

}  // namespace verrin::DisplayStyler
