/*
 * Turns CSS text into rules sorted for matching, and finds the blocks that match an element.
 * `parse` strips the comments, lets a `Reader` walk the blocks (recursing into @media) and then
 * sorts and indexes what it stored. The index lists hold positions in `m_rules`, so whatever adds
 * or reorders rules has to end in `sortAndIndex`, as `parse` and `append` do. `matchingBlocks`
 * gathers candidates from those lists and tests the full selector of each. The caps apply to the
 * picture, so `append` checks them again while merging.
 */
#include "svg/StyleSheet.h"

#include "svg/Numbers.h"
#include "svg/TextMeasure.h"
#include "svg/Words.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <unordered_set>

namespace verrin::svg {

using verrin::FontFace;

namespace {

// The text without its comments; an unclosed comment removes the rest.
QString withoutComments(QStringView css)
{
    QString out;
    out.reserve(css.size());
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = css.indexOf(u"/*", position);
        if (open < 0) {
            out.append(css.sliced(position));
            return out;
        }
        out.append(css.sliced(position, open - position));
        const qsizetype close = css.indexOf(u"*/", open + 2);
        if (close < 0)
            return out;
        position = close + 2;
    }
}

// The "}" that closes the "{" at `open`, counting every brace, or -1.
qsizetype closingBrace(QStringView text, qsizetype open)
{
    // For "{a{b}c}" with `open` at 0 the depth runs 1, 2, 1, 0 and the result is 6, the outer
    // brace.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'{')
            ++depth;
        else if (text[i] == u'}' && --depth == 0)
            return i;
    }
    return -1;
}

// Where the prelude of an at-rule at `start` ends: at its ";" (a statement
// such as @import, which ends there) or at its "{". Quoted text and
// parentheses are skipped. -1 when the text ends first.
qsizetype atRuleEnd(QStringView text, qsizetype start)
{
    // A ";" inside parentheses, as in url(data:image/png;base64,...), must not end the rule, hence
    // the depth test for it alone.
    return findOutsideQuotes(text, start, [](QChar c, int depth) { return c == u'{' || (c == u';' && depth == 0); });
}

// The default value means "does not apply", which is what `return {}` yields. With `applies` set
// and no scheme, the block's rules hold under both colour schemes.
struct Media {
    bool applies = false;
    std::optional<StyleSheet::Scheme> scheme;
};

// The colour scheme of an @media prelude; only "screen", "all" and a
// prefers-color-scheme condition joined by "and" apply.
Media mediaScheme(QStringView prelude)
{
    // Drops the six characters of "@media"; the caller has already checked that the prelude starts
    // with them.
    QString query = prelude.sliced(6).toString().toLower();
    query.remove(u' ');
    Media media{true, std::nullopt};
    // With the spaces gone, "screen and (prefers-color-scheme: dark)" splits into "screen" and
    // "(prefers-color-scheme:dark)". An empty query has no pieces and so applies; a comma list
    // such as "screen, print" stays one piece, is not recognised and rejects the block.
    for (QString piece : query.split(QStringLiteral("and"), Qt::SkipEmptyParts)) {
        piece.remove(QStringLiteral("only"));
        if (piece == u"screen" || piece == u"all")
            continue;
        if (piece == u"(prefers-color-scheme:dark)")
            media.scheme = StyleSheet::Scheme::dark;
        else if (piece == u"(prefers-color-scheme:light)")
            media.scheme = StyleSheet::Scheme::light;
        else
            return {};
    }
    return media;
}

// The offset of one keyframe selector, or none.
std::optional<double> keyframeOffset(QStringView piece)
{
    const QString lower = trimmedSpace(piece).toString().toLower();
    std::optional<double> offset;
    if (lower == u"from")
        offset = 0;
    else if (lower == u"to")
        offset = 1;
    else if (lower.endsWith(u'%')) {
        // "50%" gives 0.5.
        if (const std::optional<double> percent = readDecimal(QStringView(lower).chopped(1)))
            offset = *percent / 100;
    }
    // Testing for "not inside the range" also refuses NaN, for which both comparisons are false.
    if (!offset || !(*offset >= 0 && *offset <= 1))
        return std::nullopt;
    return offset;
}

// Ascending specificity, then text order, so a caller that applies the blocks in turn lets the
// stronger or later rule win.
bool ruleBefore(const StyleSheet::Rule& a, const StyleSheet::Rule& b)
{
    return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
}

}  // namespace

// "Color: RED !important; --Gap: 2px" gives `color` with "RED" in `important` and `--Gap` with
// "2px" in `normal`. Pieces without a colon, a name or a value are dropped one by one, and the
// rest of the block is kept.
DeclarationBlock parseDeclarations(QStringView text)
{
    DeclarationBlock block;
    for (QStringView piece : text.split(u';', Qt::SkipEmptyParts)) {
        // Only the first colon separates, so a value may contain others, as a URL does.
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = trimmedSpace(piece.first(colon));
        QStringView value = trimmedSpace(piece.sliced(colon + 1));
        bool important = false;
        // The one-character test spares most values the slower case-insensitive search.
        if (value.contains(u'!')) {
            const qsizetype bang = value.indexOf(u"!important", 0, Qt::CaseInsensitive);
            if (bang >= 0) {
                value = trimmedBlanks(value.first(bang));
                important = true;
            }
        }
        // Tested after "!important" is cut off, because that can leave the value empty.
        if (name.isEmpty() || value.isEmpty())
            continue;
        // Custom property names are case-sensitive in CSS, so they keep their case.
        Declaration declaration{name.startsWith(u"--") ? name.toString() : name.toString().toLower(), value.toString()};
        (important ? block.important : block.normal).push_back(std::move(declaration));
    }
    return block;
}

// Fills one sheet from one text. It holds both by reference, so they must outlive it, and the
// views passed between its methods all point into that text.
class StyleSheet::Reader {
public:
    Reader(StyleSheet& sheet, const QString& text) : m_sheet(sheet), m_text(text) {}

    // Calls itself through `atRule` for the body of an @media block; `scheme` is the limit set by
    // the enclosing block. An unclosed block or at-rule ends the reading at this level, and what
    // was stored before it stays.
    void readBlocks(QStringView text, std::optional<Scheme> scheme, int mediaDepth)
    {
        qsizetype position = 0;
        for (;;) {
            while (position < text.size() && text[position].isSpace())
                ++position;
            if (position >= text.size())
                return;
            qsizetype open = -1;
            if (text[position] == u'@') {
                open = atRuleEnd(text, position);
                if (open < 0)
                    return;
                // A statement has no body, so reading goes on right after its ";".
                if (text[open] == u';') {
                    position = open + 1;
                    continue;
                }
            } else {
                open = text.indexOf(u'{', position);
                if (open < 0)
                    return;
            }
            // Nested braces are counted, so the whole body of an @media block is taken as one
            // piece and `position` moves past it.
            const qsizetype close = closingBrace(text, open);
            if (close < 0)
                return;
            const QStringView prelude = trimmedSpace(text.sliced(position, open - position));
            const QStringView body = text.sliced(open + 1, close - open - 1);
            position = close + 1;
            if (prelude.startsWith(u'@'))
                atRule(prelude, body, scheme, mediaDepth);
            else
                styleRule(prelude, body, scheme);
        }
    }

private:
    void atRule(QStringView prelude, QStringView body, std::optional<Scheme> scheme, int mediaDepth)
    {
        const QString lower = prelude.toString().toLower();
        if (lower.startsWith(u"@media")) {
            // A block inside one that already names a scheme is skipped, since the call below
            // would replace the outer limit with its own. Depth starts at 0, so four nested levels
            // are read and a fifth is not.
            if (scheme || mediaDepth >= maxMediaDepth)
                return;
            const Media media = mediaScheme(prelude);
            if (media.applies)
                readBlocks(body, media.scheme, mediaDepth + 1);
        } else if (lower.startsWith(u"@keyframes") || lower.startsWith(u"@-webkit-keyframes")) {
            if (m_sheet.m_keyframes.size() >= size_t(maxKeyframeNames))
                return;
            const qsizetype space = prelude.indexOf(u' ');
            if (space < 0)
                return;
            // Taken from `prelude` rather than `lower`, because the name keeps its case. A later
            // block of the same name replaces the earlier one.
            const QString name = trimmedOf(prelude.sliced(space + 1), u" \t\n'\"").toString();
            if (!name.isEmpty())
                m_sheet.m_keyframes[name] = keyframes(body);
        } else if (lower.startsWith(u"@font-face")) {
            if (m_sheet.m_fontFaces.size() >= size_t(maxFontFaces))
                return;
            // The face keeps its source as a piece of the sheet's text.
            const qsizetype start = body.data() - m_text.constData();
            // `start` is a difference of pointers, so `body` must be a view into `m_text`; a copy
            // of the text would make it meaningless.
            if (std::optional<FontFace> face = FontFace::parse(m_text, start, body.size()))
                m_sheet.m_fontFaces.push_back(std::move(*face));
        }
    }

    // Counts `count` declarations against the picture's cap; false past it.
    bool takeDeclarations(qsizetype count)
    {
        // A block is taken whole or not at all, and a refusal leaves the count as it was. At
        // 99,990 a block of 20 is refused, while a later one of 10 still fits.
        if (m_sheet.m_declarationCount + count > maxDeclarations)
            return false;
        m_sheet.m_declarationCount += count;
        return true;
    }

    void styleRule(QStringView prelude, QStringView body, std::optional<Scheme> scheme)
    {
        if (m_sheet.m_rules.size() >= size_t(maxRules))
            return;
        auto block = std::make_shared<DeclarationBlock>(parseDeclarations(body));
        // Counted once for the whole selector list, whose rules all share `block`, and before it
        // is known whether any selector parses.
        if (!takeDeclarations(qsizetype(block->normal.size() + block->important.size())))
            return;
        if (utf8Length(prelude) > maxPreludeBytes)
            return;
        for (QStringView piece : Selector::splitList(prelude)) {
            // Checked again for each selector, since one list can reach the cap midway.
            if (m_sheet.m_rules.size() >= size_t(maxRules))
                return;
            std::optional<Selector> selector = Selector::parse(trimmedSpace(piece));
            // A selector that does not parse drops only itself; the others in its list still
            // become rules.
            if (!selector)
                continue;
            // Must be read before the selector is moved from below.
            const int specificity = selector->specificity();
            // `m_order` rises only for stored rules, so a parsed sheet numbers them from 0 without
            // gaps, nested @media blocks included.
            m_sheet.m_rules.push_back({std::move(*selector), block, m_order++, scheme, specificity});
        }
    }

    // "from, 50% {a:1} to {a:2}" gives frames at 0, 0.5 and 1, the first two sharing one list. An
    // unclosed block, or one past the declaration cap, ends the reading but keeps the earlier
    // frames.
    std::vector<Keyframe> keyframes(QStringView body)
    {
        std::vector<Keyframe> frames;
        qsizetype position = 0;
        while (frames.size() < size_t(maxKeyframesPerBlock)) {
            const qsizetype open = body.indexOf(u'{', position);
            if (open < 0)
                break;
            const qsizetype close = closingBrace(body, open);
            if (close < 0)
                break;
            DeclarationBlock block = parseDeclarations(body.sliced(open + 1, close - open - 1));
            // The selectors run from the end of the previous block, so they must be sliced before
            // `position` moves on.
            const QStringView selectors = body.sliced(position, open - position);
            position = close + 1;
            if (!takeDeclarations(qsizetype(block.normal.size() + block.important.size())))
                break;
            block.normal.insert(block.normal.end(), block.important.begin(), block.important.end());
            const auto declarations = std::make_shared<const Declarations>(std::move(block.normal));
            for (QStringView piece : selectors.split(u',', Qt::SkipEmptyParts))
                if (const std::optional<double> offset = keyframeOffset(piece))
                    frames.push_back({*offset, declarations});
        }
        // Stable, so frames with the same offset stay in text order.
        std::stable_sort(frames.begin(), frames.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.offset < b.offset; });
        return frames;
    }

    StyleSheet& m_sheet;
    const QString& m_text;  // the whole text every block is a piece of
    // The `order` of the next stored rule; one reader serves all nesting levels, so it never
    // restarts.
    int m_order = 0;
};

StyleSheet StyleSheet::parse(QStringView css)
{
    StyleSheet sheet;
    const QString text = withoutComments(css);
    // The reader refers to the local `text`, which lives until the reading is done.
    Reader(sheet, text).readBlocks(text, std::nullopt, 0);
    sheet.sortAndIndex();
    return sheet;
}

void StyleSheet::append(const StyleSheet& other)
{
    // A name already held takes the later sheet's frames, as long as the cap is not reached.
    for (const auto& [name, frames] : other.m_keyframes)
        if (m_keyframes.size() < size_t(maxKeyframeNames))
            m_keyframes[name] = frames;
    for (const FontFace& face : other.m_fontFaces)
        if (m_fontFaces.size() < size_t(maxFontFaces))
            m_fontFaces.push_back(face);
    const int held = int(m_rules.size());
    // Rules of one selector list share their block; it counts once.
    std::unordered_set<const DeclarationBlock*> counted;
    for (const Rule& rule : other.m_rules) {
        if (m_rules.size() >= size_t(maxRules))
            break;
        // True only the first time a block is met.
        if (counted.insert(rule.block.get()).second) {
            const qsizetype count = qsizetype(rule.block->normal.size() + rule.block->important.size());
            if (m_declarationCount + count > maxDeclarations)
                break;
            m_declarationCount += count;
        }
        Rule added = rule;
        // With a parsed sheet of 3 rules held, orders 0 and 1 become 3 and 4, so at equal
        // specificity the later sheet's rules come after.
        added.order += held;
        m_rules.push_back(std::move(added));
    }
    // Without new rules the positions in the index are still right.
    if (m_rules.size() > size_t(held))
        sortAndIndex();
}

// Positions are filed in ascending order, so every list is sorted, which the merging in
// `matchingBlocks` requires.
void StyleSheet::sortAndIndex()
{
    std::stable_sort(m_rules.begin(), m_rules.end(), ruleBefore);
    m_byID.clear();
    m_byClass.clear();
    m_byName.clear();
    m_unindexed.clear();
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const Selector::Compound& last = m_rules[i].selector.compounds.back();
        // Each rule goes into exactly one list. One key is enough, since an element has to meet
        // every part of the last compound; "p.a#b" is filed under "b" alone.
        if (last.id)
            m_byID[*last.id].push_back(int(i));
        else if (!last.classes.empty())
            m_byClass[last.classes.front()].push_back(int(i));
        else if (last.name)
            m_byName[*last.name].push_back(int(i));
        else
            m_unindexed.push_back(int(i));
    }
}

// The pointers refer to blocks owned by the rules and must not outlive them. A block appears twice
// when two selectors of its list match, once at each rule's place. When the budget runs out the
// result is cut short.
std::vector<const DeclarationBlock*> StyleSheet::matchingBlocks(const Element& element,
                                                                std::span<const Element> ancestors,
                                                                Budget& budget) const
{
    if (budget.over())
        return {};
    // Every list is in rule order; merging keeps the candidates in it.
    std::vector<int> candidates = m_unindexed;
    const auto add = [&candidates](const QHash<QString, std::vector<int>>& index, const QString& key) {
        const auto found = index.constFind(key);
        if (found == index.constEnd())
            return;
        const auto middle = qsizetype(candidates.size());
        candidates.insert(candidates.end(), found->begin(), found->end());
        // Both halves are sorted: {1, 4} and {2, 7} become {1, 2, 4, 7}. `middle` is a count
        // because the insertion can invalidate iterators.
        std::inplace_merge(candidates.begin(), candidates.begin() + middle, candidates.end());
    };
    if (const std::optional<QString> id = element.attribute(u"id"))
        add(m_byID, *id);
    add(m_byName, element.name());
    if (const std::optional<QString> classes = element.attribute(u"class"); classes && !m_byClass.isEmpty())
        for (QStringView word : splitWords(*classes))
            add(m_byClass, word.toString());
    // class="a a" adds the same list twice; after merging, equal positions are neighbours, so
    // `unique` removes them.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<const DeclarationBlock*> blocks;
    for (int index : candidates) {
        if (budget.over())
            break;
        const Rule& rule = m_rules[size_t(index)];
        if (rule.scheme && *rule.scheme != m_scheme)
            continue;
        // The index looked at one key only; the rest of the selector and the ancestors are tested
        // here.
        if (rule.selector.matches(element, ancestors, budget))
            blocks.push_back(rule.block.get());
    }
    return blocks;
}

bool StyleSheet::usesColorScheme() const
{
    return std::any_of(m_rules.begin(), m_rules.end(), [](const Rule& rule) { return rule.scheme.has_value(); });
}

}  // namespace verrin::svg
