/*
 * Carries an edit back into the author's Markdown: what changed from `base` to `output` is written
 * into `source`, whose own spelling stays where those two agree. Texts are cut into units (blocks,
 * lines or characters) that keep their line feeds, so joining the units gives the text again.
 * diffMap() pairs the units of the base with those of the source and of the output, and
 * assembleAnchored() walks the pairs and hands each changed gap to a merge function.
 * mergeBlockGap() passes such a gap to mergeLines(), whose own gaps go to mergeLineGap() and, when
 * `fine`, on to mergeCharacterGap().
 */
#include "QuilletEditor/SourceMerge.h"

#include "QuilletEditor/CanonicalCache.h"
#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/LinkDefinitions.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/RecentTexts.h"

#include "base/UnicodeText.h"

#include <QSet>

namespace verrin::SourceMerge {

namespace {

}  // namespace

bool sameText(const QString& a, const QString& b)
{
    // Texts in ASCII are their own normal form: only equal ones are equivalent.
    if (a == b)
        return true;
    return !(isASCII(a) && isASCII(b)) && unicodeEqual(a, b);
}

namespace {

bool same(const QString& a, const QString& b)
{
    return sameText(a, b);
}

// The units from `from` up to but without `to`. `to` must not be less than `from`: mid() takes a
// length of -1 as everything to the end.
QStringList range(const QStringList& units, qsizetype from, qsizetype to)
{
    return units.mid(from, to - from);
}

// Myers' linear-space search: the middle snake of a shortest edit script
// splits the problem in two, each solved the same way.
class EditScript {
public:
    EditScript(const std::function<bool(qsizetype, qsizetype)>& equivalent, IndexMap& map)
        : m_equivalent(equivalent), m_map(map)
    {
    }

    // Pairs units of a0..a1 with units of b0..b1, the ends excluded. Equal units at both edges are
    // paired first, which leaves a search only for the part that differs; the middle snake then
    // splits that part, and both sides are solved alone, so paired indexes rise together in both
    // sequences.
    void match(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1)
    {
        while (a0 < a1 && b0 < b1 && compare(a0, b0))
            m_map[a0++] = b0++;
        while (a0 < a1 && b0 < b1 && compare(a1 - 1, b1 - 1))
            m_map[--a1] = --b1;
        // Past the comparison budget the remaining units stay unpaired. The map is still valid,
        // and its readers see those units as changed.
        if (a0 == a1 || b0 == b1 || m_comparisons > maxComparisons)
            return;
        const std::optional<Snake> snake = middleSnake(a0, a1, b0, b1);
        if (!snake)
            return;
        for (qsizetype x = snake->x, y = snake->y; x < snake->u; ++x, ++y)
            m_map[x] = y;
        match(a0, snake->x, b0, snake->y);
        match(snake->u, a1, snake->v, b1);
    }

private:
    struct Snake {
        qsizetype x, y, u, v;  // from (x, y) to (u, v), all matches
    };

    const std::function<bool(qsizetype, qsizetype)>& m_equivalent;
    IndexMap& m_map;
    qsizetype m_comparisons = 0;

    bool compare(qsizetype a, qsizetype b)
    {
        ++m_comparisons;
        return m_equivalent(a, b);
    }

    // Searches from both ends at once, one more edit per round, until the two paths meet. A
    // diagonal k holds the points with x - y = k, and `forward[offset + k]` is the farthest x
    // reached on it; `backward` holds the same, counted from the ends of the ranges.
    std::optional<Snake> middleSnake(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1)
    {
        const qsizetype n = a1 - a0;
        const qsizetype m = b1 - b0;
        const qsizetype delta = n - m;
        const bool odd = delta % 2 != 0;
        const qsizetype most = (n + m + 1) / 2 + 1;
        // Diagonals run from -most to most and each step reads a neighbour on either side, hence
        // one more place at both ends: for n = 3 and m = 2, most is 4, offset 5, and the 11
        // entries cover -5 to 5.
        const qsizetype offset = most + 1;
        std::vector<qsizetype> forward(2 * offset + 1, 0);
        std::vector<qsizetype> backward(2 * offset + 1, 0);
        for (qsizetype d = 0; d <= most; ++d) {
            for (qsizetype k = -d; k <= d; k += 2) {
                // Coming from diagonal k + 1 keeps x and so passes over a unit of b; coming from k
                // - 1 adds one to x and passes over a unit of a. The farther of the two wins, and
                // the outermost diagonals have just one neighbour to come from.
                qsizetype x = (k == -d || (k != d && forward[offset + k - 1] < forward[offset + k + 1]))
                    ? forward[offset + k + 1]
                    : forward[offset + k - 1] + 1;
                qsizetype y = x - k;
                const qsizetype startX = x;
                const qsizetype startY = y;
                while (x < n && y < m && compare(a0 + x, b0 + y)) {
                    ++x;
                    ++y;
                }
                forward[offset + k] = x;
                // Forward diagonal k is backward diagonal delta - k. With an odd delta the paths
                // can meet only in this half of a round, where the backward search has done d - 1
                // edits, hence the narrower range. They have met when the two distances together
                // cover n.
                const qsizetype reverse = delta - k;
                if (odd && reverse >= -(d - 1) && reverse <= d - 1 && x + backward[offset + reverse] >= n)
                    return Snake{a0 + startX, b0 + startY, a0 + x, b0 + y};
                if (m_comparisons > maxComparisons)
                    return std::nullopt;
            }
            for (qsizetype k = -d; k <= d; k += 2) {
                qsizetype x = (k == -d || (k != d && backward[offset + k - 1] < backward[offset + k + 1]))
                    ? backward[offset + k + 1]
                    : backward[offset + k - 1] + 1;
                qsizetype y = x - k;
                const qsizetype startX = x;
                const qsizetype startY = y;
                while (x < n && y < m && compare(a1 - 1 - x, b1 - 1 - y)) {
                    ++x;
                    ++y;
                }
                backward[offset + k] = x;
                // With an even delta the meeting shows here, after the forward search has done
                // round d. The snake was walked from the ends, so its start and end are swapped
                // when turned back into indexes from the front.
                const qsizetype ahead = delta - k;
                if (!odd && ahead >= -d && ahead <= d && forward[offset + ahead] + x >= n)
                    return Snake{a1 - x, b1 - y, a1 - startX, b1 - startY};
                if (m_comparisons > maxComparisons)
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }
};

}  // namespace

QString concatenated(const QStringList& units)
{
    qsizetype length = 0;
    for (const QString& unit : units)
        length += unit.size();
    QString text;
    text.reserve(length);
    for (const QString& unit : units)
        text += unit;
    return text;
}

bool isBlankUnit(const QString& unit)
{
    return MarkdownBlockPreserver::isBlank(unit);
}

// The added line feed makes the last line a unit too: "a\nb" gives "a\n" and "b\n", "a\n" gives
// "a\n" and "\n", and an empty text gives one "\n".
QStringList splitLines(const QString& text)
{
    return splitLineUnits(text + u'\n');
}

// Only what a line feed ends becomes a unit: "a\nb" gives just "a\n".
QStringList splitLineUnits(const QString& text)
{
    QStringList lines;
    lines.reserve(text.count(u'\n'));
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(u'\n'); end >= 0; end = text.indexOf(u'\n', start)) {
        lines.append(text.sliced(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

QStringList splitSourceBlocks(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line;
    return splitSourceBlocksOf(text);
}

namespace {

// Cuts the text from `from` (the start of a block) into blocks appended to
// `blocks`, until `enough(end)` holds at the end of a block.
template <class Enough> void cutSourceBlocks(const QString& text, qsizetype from, QStringList& blocks, Enough&& enough)
{
    qsizetype blockStart = from;  // of the block being gathered
    MarkdownBlockPreserver::FenceTracker fence;
    // Whether the cutting is done.
    const auto emit = [&](qsizetype end) {
        // Nothing is appended for an empty stretch, so consecutive blank lines, or one at the very
        // start, make no empty blocks.
        if (end > blockStart)
            blocks.append(text.sliced(blockStart, end - blockStart));
        const bool ended = end > blockStart && enough(end);
        blockStart = end;
        return ended;
    };
    for (qsizetype start = from; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        end = end < 0 ? text.size() : end + 1;
        const QStringView line = QStringView(text).sliced(start, end - start);
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == u' ')
            ++spaces;
        const QStringView probe = line.sliced(spaces).chopped(line.endsWith(u'\n') ? 1 : 0);
        // A fence's lines, blank ones included, stay in one block with the
        // lines before it.
        const bool wasOpen = fence.isOpen();
        const bool inFence = fence.take(probe) && (wasOpen ? fence.isOpen() : true);
        // A blank line outside a fence ends the block before it and then becomes a block of its
        // own: "a\nb\n\nc\n" gives "a\nb\n", "\n" and "c\n". When `enough` holds at the first of
        // the two ends, the blank line is left uncut for the caller to supply.
        if (!inFence && MarkdownBlockPreserver::isBlank(line) && (emit(start) || emit(end)))
            return;
        start = end;
    }
    emit(text.size());
}

}  // namespace

QStringList splitSourceBlocksOf(const QString& text)
{
    QStringList blocks;
    cutSourceBlocks(text, 0, blocks, [](qsizetype) { return false; });
    return blocks;
}

// Cuts `text` again only around the change. With earlier blocks "a\n", "\n", "b\n", "\n", "c\n"
// and "b" changed to "bx", the shared prefix is 4 and the suffix 4: the first block is taken, "\n"
// and "bx\n" are cut anew, and the last two blocks are taken from the earlier list.
// `earlierBlocks` must join to `earlierText`, since positions are summed from their sizes.
SharedSplit splitSourceBlocksLike(const QString& text, const QStringList& earlierBlocks, const QString& earlierText)
{
    const TextAgreement agreement = TextAgreement::of(earlierText, text);
    // Blocks end where a blank line outside a fence starts or ends, with no
    // fence open: a block is taken when the one after it is shared too.
    SharedSplit split;
    qsizetype from = 0;
    for (qsizetype i = 0; i + 1 < earlierBlocks.size() && from + earlierBlocks[i].size() + earlierBlocks[i + 1].size() <= agreement.prefix; ++i) {
        split.blocks.append(earlierBlocks[i]);
        from += earlierBlocks[i].size();
    }
    split.fromStart = split.blocks.size();
    // The earlier text's block ends, as distances from its end.
    std::vector<qsizetype> endsFromEnd;
    qsizetype end = earlierText.size();
    for (qsizetype i = earlierBlocks.size(); i-- > split.fromStart;) {
        // Pushed before the block's size is taken off, so the entry at index k is the end that has
        // k blocks after it. The distances rise from 0, the order that binary_search needs; in the
        // example above they are 0, 2, 3 and 5.
        endsFromEnd.push_back(earlierText.size() - end);
        end -= earlierBlocks[i].size();
    }
    std::optional<qsizetype> sharedFrom;  // where the rest is the earlier text's last blocks
    cutSourceBlocks(text, from, split.blocks, [&](qsizetype blockEnd) {
        const qsizetype fromEnd = text.size() - blockEnd;
        // The distance must be less than the suffix, so at least the character before the cut is
        // shared as well. In the example, the end of "bx\n" lies 3 from the text's end, below 4
        // and in the list.
        if (fromEnd >= agreement.suffix || !std::binary_search(endsFromEnd.begin(), endsFromEnd.end(), fromEnd))
            return false;
        sharedFrom = fromEnd;
        return true;
    });
    if (sharedFrom) {
        // The index is the number of blocks to take, 2 for distance 3 in the example. At the
        // text's very end the distance is 0 and nothing is added.
        const qsizetype taken = std::find(endsFromEnd.begin(), endsFromEnd.end(), *sharedFrom) - endsFromEnd.begin();
        split.blocks += earlierBlocks.sliced(earlierBlocks.size() - taken);
        split.fromEnd = taken;
    }
    return split;
}

QStringList characters(const QString& text)
{
    QStringList result;
    result.reserve(text.size());
    Characters iterator(text);
    Character character;
    while (iterator.next(character))
        result.append(text.sliced(character.start, character.length));
    return result;
}

// For each old unit, the index of its new partner, or nothing where it has none.
IndexMap diffMap(qsizetype oldCount, qsizetype newCount, const std::function<bool(qsizetype, qsizetype)>& equivalent)
{
    IndexMap map(static_cast<std::size_t>(oldCount));
    EditScript(equivalent, map).match(0, oldCount, 0, newCount);
    return map;
}

QStringList normalizedUnits(const QStringList& units)
{
    QStringList normalized;
    normalized.reserve(units.size());
    for (const QString& unit : units)
        normalized.append(isASCII(unit) ? unit : normalizedNFC(unit));
    return normalized;
}

IndexMap diffMap(const QStringList& oldUnits, const QStringList& newUnits)
{
    // Each unit in its normal form once: equivalent units are then equal.
    const QStringList oldNormalized = normalizedUnits(oldUnits);
    const QStringList newNormalized = normalizedUnits(newUnits);
    return diffMap(oldUnits.size(), newUnits.size(),
                   [&](qsizetype i, qsizetype j) { return oldNormalized[i] == newNormalized[j]; });
}

// Blank lines are all alike, so a diff may pair two that have nothing to do with each other. A
// blank pair stays only beside a pair of units that are not blank, or at the start or end of both
// sequences. Of three paired blank lines between "a" and "b", the first and last stay and the
// middle one is released, to be handled as part of the gap between them.
IndexMap withoutStrayBlanks(IndexMap map, const QStringList& oldUnits, qsizetype newCount)
{
    const IndexMap original = map;
    const qsizetype oldCount = qsizetype(original.size());
    // Two units pair up, or both sequences begin or end there.
    const auto pairs = [&](qsizetype oldIndex, qsizetype newIndex) {
        if ((oldIndex == -1 && newIndex == -1) || (oldIndex == oldCount && newIndex == newCount))
            return true;
        return oldIndex >= 0 && oldIndex < oldCount && original[oldIndex] && *original[oldIndex] == newIndex
            && !isBlankUnit(oldUnits[oldIndex]);
    };
    for (qsizetype i = 0; i < oldCount; ++i) {
        if (!map[i] || !isBlankUnit(oldUnits[i]))
            continue;
        const qsizetype j = *map[i];
        if (!pairs(i - 1, j - 1) && !pairs(i + 1, j + 1))
            map[i].reset();
    }
    return map;
}

QString cachedCanonical(const QString& unit)
{
    // Units are cached apart from the pieces of the canonical form.
    const QString key = u'\u0002' + unit;
    if (std::optional<QString> cached = CanonicalCache::shared().find(key))
        return *cached;
    const QString canonical = EditorBlock::canonicalMarkdown(unit.chopped(unit.isEmpty() ? 0 : 1));
    // A line whose canonical form is empty gives an empty string, not a lone line feed, so it
    // cannot pass for a blank line in the diff.
    const QString value = canonical.isEmpty() ? QString() : canonical + u'\n';
    CanonicalCache::shared().insert(key, value);
    return value;
}

// Anchors are base units paired in both maps. At an anchor the source's unit is kept; between
// anchors the source's units stay when base and output agree, and `merge` decides when they
// differ. For base a, b, c and output a, B, c, with a and c also paired in the source, only the
// source's units between those two go to `merge`, with gaps b and B. Both maps are indexed by base
// unit and must rise, or a gap would get a negative length.
QStringList assembleAnchored(const QStringList& source, const QStringList& base, const QStringList& output,
                             const IndexMap& sourceMap, const IndexMap& outputMap, const GapMerge& merge)
{
    struct Anchor {
        qsizetype base, source, output;
    };
    std::vector<Anchor> anchors;
    for (qsizetype b = 0; b < base.size(); ++b)
        if (sourceMap[b] && outputMap[b])
            anchors.push_back({b, *sourceMap[b], *outputMap[b]});
    // A closing anchor past all three ends, so that the gap after the last pair is handled like
    // the others; it has no source unit to append.
    anchors.push_back({base.size(), source.size(), output.size()});
    QStringList result;
    Anchor previous{-1, -1, -1};
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const Anchor& anchor = anchors[i];
        const QStringList baseGap = range(base, previous.base + 1, anchor.base);
        const QStringList outputGap = range(output, previous.output + 1, anchor.output);
        const bool unchanged = baseGap.size() == outputGap.size()
            && std::equal(baseGap.begin(), baseGap.end(), outputGap.begin(), same);
        if (unchanged)
            result += range(source, previous.source + 1, anchor.source);
        else
            result += merge(previous.source + 1, anchor.source, baseGap, outputGap);
        if (i + 1 < anchors.size())
            result.append(source[anchor.source]);
        previous = anchor;
    }
    return result;
}

// Keeps link definitions at the edges of a gap out of the merge, together with the blank blocks
// next to them. For definition, blank, paragraph, blank, definition, only the paragraph is merged.
// Edges without a definition are merged too, and so are definitions between two content blocks.
// The merged part comes back as one string, so the result is for joining, not for counting blocks.
QStringList mergeBlockGap(const QStringList& sourceBlocks, const std::vector<bool>& definitions, qsizetype start,
                          qsizetype end, const QStringList& baseGap, const QStringList& outputGap, bool fine)
{
    const auto isContent = [&](qsizetype i) { return !definitions[i] && !isBlankUnit(sourceBlocks[i]); };
    const auto holdsDefinitions = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (definitions[i])
                return true;
        return false;
    };
    // In a gap with definitions but no content this stays at `start`: the whole gap is then the
    // kept tail, and the merged text comes before it.
    qsizetype trailing = start;
    for (qsizetype i = start; i < end; ++i)
        if (isContent(i))
            trailing = i + 1;
    if (!holdsDefinitions(trailing, end))
        trailing = end;
    qsizetype leading = trailing;
    for (qsizetype i = start; i < trailing; ++i) {
        if (isContent(i)) {
            leading = i;
            break;
        }
    }
    if (!holdsDefinitions(start, leading))
        leading = start;
    QStringList result = range(sourceBlocks, start, leading);
    result.append(mergeLines(concatenated(range(sourceBlocks, leading, trailing)), concatenated(baseGap),
                             concatenated(outputGap), fine));
    result += range(sourceBlocks, trailing, end);
    return result;
}

// Pairs a source line with a base line when either the line as written or its canonical form
// equals it, so lines that the author spelled differently still serve as anchors and keep their
// spelling.
QString mergeLines(const QString& source, const QString& base, const QString& output, bool fine)
{
    const QStringList sourceLines = splitLineUnits(source);
    const QStringList baseLines = splitLineUnits(base);
    const QStringList outputLines = splitLineUnits(output);
    const QStringList baseNormalized = normalizedUnits(baseLines);
    const QStringList sourceNormalized = normalizedUnits(sourceLines);
    const QSet<QString> baseSet(baseNormalized.begin(), baseNormalized.end());
    QStringList canonical;
    canonical.reserve(sourceLines.size());
    for (qsizetype i = 0; i < sourceLines.size(); ++i) {
        const QString& line = sourceLines[i];
        // The canonical form is worked out only for lines that the base does not hold as written;
        // the others can pair as they are.
        canonical.append(baseSet.contains(sourceNormalized[i]) || isBlankUnit(line) ? line : cachedCanonical(line));
    }
    const QStringList canonicalNormalized = normalizedUnits(canonical);
    const IndexMap sourceMap = withoutStrayBlanks(diffMap(baseLines.size(), sourceLines.size(), [&](qsizetype b, qsizetype s) {
        return baseNormalized[b] == sourceNormalized[s] || baseNormalized[b] == canonicalNormalized[s];
    }), baseLines, sourceLines.size());
    const IndexMap outputMap = withoutStrayBlanks(diffMap(baseLines, outputLines), baseLines, outputLines.size());
    std::vector<bool> definitionLines;
    definitionLines.reserve(std::size_t(sourceLines.size()));
    for (const QString& line : sourceLines)
        definitionLines.push_back(isDefinitionLine(line));
    return concatenated(assembleAnchored(sourceLines, baseLines, outputLines, sourceMap, outputMap,
                                         [&](qsizetype start, qsizetype end, const QStringList& baseGap,
                                             const QStringList& outputGap) {
                                             return mergeLineGap(sourceLines, definitionLines, start, end, baseGap,
                                                                 outputGap, fine);
                                         }));
}

QStringList mergeLineGap(const QStringList& sourceLines, const std::vector<bool>& definitionLines, qsizetype start,
                         qsizetype end, const QStringList& baseGap, const QStringList& outputGap, bool fine)
{
    // Without `fine` the output's lines replace the source's in this gap, definition lines
    // included.
    if (!fine)
        return outputGap;
    // Definitions at the edges stay as the author has them, and so do blank
    // lines at the end: all alike, they would pair with the wrong line feeds.
    qsizetype i = start;
    while (i < end && definitionLines[i])
        ++i;
    qsizetype j = end;
    while (j > i && (definitionLines[j - 1] || isBlankUnit(sourceLines[j - 1])))
        --j;
    // Blank lines that end both the base and the output gap are set apart
    // too, and come back after the merged text where the author has none.
    QStringList baseLines = baseGap;
    QStringList outputLines = outputGap;
    QStringList trailingBlanks;
    while (!baseLines.isEmpty() && !outputLines.isEmpty() && isBlankUnit(baseLines.back())
           && isBlankUnit(outputLines.back())) {
        baseLines.removeLast();
        // Taken from the back and prepended, so the output's blank lines keep their order.
        trailingBlanks.prepend(outputLines.takeLast());
    }
    const QStringList sourceCharacters = characters(concatenated(range(sourceLines, i, j)));
    const QStringList baseCharacters = characters(concatenated(baseLines));
    const QStringList outputCharacters = characters(concatenated(outputLines));
    // The same assembly one level down, with characters as units: markup that only the source has
    // stays wherever base and output agree around it.
    const QStringList merged = assembleAnchored(
        sourceCharacters, baseCharacters, outputCharacters, diffMap(baseCharacters, sourceCharacters),
        diffMap(baseCharacters, outputCharacters),
        [&](qsizetype from, qsizetype to, const QStringList& baseRun, const QStringList& outputRun) {
            return mergeCharacterGap(range(sourceCharacters, from, to), baseRun, outputRun);
        });
    QStringList result = range(sourceLines, start, i);
    result.append(concatenated(merged));
    const QStringList after = range(sourceLines, j, end);
    if (std::none_of(after.begin(), after.end(), isBlankUnit))
        result += trailingBlanks;
    result += after;
    return result;
}

// Keeps the source's characters when the output only adds to one end of the base; any other change
// takes the output's. For source "_", base "*" and output "*x" the result is "_x", and for output
// "x*" it is "x_".
QStringList mergeCharacterGap(const QStringList& sourceGap, const QStringList& baseGap, const QStringList& outputGap)
{
    qsizetype prefix = 0;
    while (prefix < baseGap.size() && prefix < outputGap.size() && same(baseGap[prefix], outputGap[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < baseGap.size() && suffix < outputGap.size()
           && same(baseGap[baseGap.size() - 1 - suffix], outputGap[outputGap.size() - 1 - suffix]))
        ++suffix;
    // The whole base must be found in the output's two ends, each character counted once. Base "a"
    // and output "aa" match at both ends, 1 + 1 against a size of 1, so the output is taken.
    if (prefix + suffix != baseGap.size() || outputGap.size() <= baseGap.size())
        return outputGap;
    // An addition inside the base has no known place among the source's characters, which may
    // differ in number.
    if (prefix > 0 && suffix > 0)
        return outputGap;
    // With nothing of the base between, the addition comes first.
    if (baseGap.isEmpty())
        return outputGap + sourceGap;
    if (suffix == 0)
        return sourceGap + outputGap.mid(prefix);
    return outputGap.first(outputGap.size() - suffix) + sourceGap;
}

}  // namespace verrin::SourceMerge
