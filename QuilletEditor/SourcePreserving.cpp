#include "QuilletEditor/SourcePreserving.h"

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/LinkDefinitions.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/SourceMerge.h"

#include "base/UnicodeText.h"

#include <QSet>

namespace verrin {

namespace {

using namespace SourceMerge;

// Whether the text holds a run of more than `most` line feeds.
bool holdsLineFeedRun(const QString& text, int most)
{
    qsizetype runStart = -1;
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        if (runStart < 0 || text[at - 1] != u'\n')
            runStart = at;
        if (at - runStart + 1 > most)
            return true;
    }
    return false;
}

// Runs of more than `most` line feeds cut to `most`.
QString cappedLineFeeds(const QString& text, int most)
{
    if (!holdsLineFeedRun(text, most))
        return text;
    QString result;
    result.reserve(text.size());
    int run = 0;
    for (QChar c : text) {
        run = c == u'\n' ? run + 1 : 0;
        if (run <= most)
            result += c;
    }
    return result;
}

}  // namespace

SourcePreserving::SourcePreserving(const QString& source, const QString& base)
{
    QString normalized = source;
    if (source.contains(QStringLiteral("\r\n"))) {
        QString withoutPairs = source;
        withoutPairs.remove(QStringLiteral("\r\n"));
        // A source that mixes its line endings stays as it is.
        if (!withoutPairs.contains(u'\n')) {
            m_crlf = true;
            normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        }
    }
    const QStringList sourceLines = splitLines(normalized);
    const QStringList baseLines = splitLines(base);
    m_sourceText = concatenated(sourceLines);
    m_baseText = concatenated(baseLines);
    m_source = splitSourceBlocks(sourceLines);
    m_base = splitSourceBlocks(baseLines);

    m_baseNormalized = normalizedUnits(m_base);
    const QStringList& baseNormalized = m_baseNormalized;
    const QStringList sourceNormalized = normalizedUnits(m_source);
    const QSet<QString> baseBlocks(baseNormalized.begin(), baseNormalized.end());
    QStringList canonical;
    canonical.reserve(m_source.size());
    for (qsizetype i = 0; i < m_source.size(); ++i)
        canonical.append(baseBlocks.contains(sourceNormalized[i]) || isBlankUnit(m_source[i]) ? m_source[i]
                                                                                              : cachedCanonical(m_source[i]));
    const QStringList canonicalNormalized = normalizedUnits(canonical);
    m_sourceBlock = withoutStrayBlanks(diffMap(m_base.size(), m_source.size(), [&](qsizetype b, qsizetype s) {
        return baseNormalized[b] == sourceNormalized[s] || baseNormalized[b] == canonicalNormalized[s];
    }), m_base, m_source.size());

    for (const QString& block : m_source) {
        const QStringList lines = splitLineUnits(block);
        m_definitions.push_back(std::all_of(lines.begin(), lines.end(), [](const QString& line) { return isDefinitionLine(line); }));
    }

    int run = 0;
    for (const QString& line : sourceLines) {
        run = isBlankUnit(line) ? run + 1 : 0;
        m_longestBlank = std::max(m_longestBlank, run);
    }
}

QString SourcePreserving::finished(QString text) const
{
    if (m_crlf)
        text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

QString SourcePreserving::appendDefinitions(const QString& output) const
{
    // Only lines that the parser reads as definitions, where they stand (a
    // table's row is none) and by themselves: anything else would add text
    // to the document.
    QString definitions;
    for (const QString& line : MarkdownBlockPreserver::definitionLines(m_sourceText).split(u'\n', Qt::SkipEmptyParts))
        if (MarkdownBlockPreserver::readsAsDefinition(line))
            definitions += line + u'\n';
    if (definitions.isEmpty())
        return output;
    definitions.chop(1);
    return output + QStringLiteral("\n\n") + definitions;
}

QString SourcePreserving::preserveSource(const QString& output) const
{
    if (output.size() + 1 == m_baseText.size() && m_baseText.startsWith(output))
        return finished(m_sourceText.chopped(1));
    // An edit changes a few blocks: the others are the base's, normalised.
    const SharedSplit split = splitSourceBlocksLike(output + u'\n', m_base, m_baseText);
    const QStringList& outputBlocks = split.blocks;
    QStringList outputNormalized = m_baseNormalized.first(split.fromStart);
    outputNormalized += normalizedUnits(outputBlocks.sliced(split.fromStart, outputBlocks.size() - split.fromStart - split.fromEnd));
    outputNormalized += m_baseNormalized.last(split.fromEnd);
    const IndexMap outputMap = withoutStrayBlanks(
        diffMap(m_base.size(), outputBlocks.size(),
                [&](qsizetype b, qsizetype o) { return m_baseNormalized[b] == outputNormalized[o]; }),
        m_base, outputBlocks.size());

    // Anchors: base blocks found in both the source and the output.
    struct Pair {
        qsizetype base, output;
    };
    std::vector<Pair> pairs;
    for (qsizetype i = 0; i < m_base.size(); ++i)
        if (m_sourceBlock[i] && outputMap[i])
            pairs.push_back({i, *outputMap[i]});
    const qsizetype anchorCount = qsizetype(pairs.size());
    pairs.push_back({m_base.size(), outputBlocks.size()});
    std::vector<qsizetype> hunks;
    Pair previous{-1, -1};
    for (qsizetype k = 0; k < qsizetype(pairs.size()); ++k) {
        const qsizetype baseCount = pairs[k].base - previous.base - 1;
        const qsizetype outputCount = pairs[k].output - previous.output - 1;
        bool differs = baseCount != outputCount;
        for (qsizetype i = 0; !differs && i < baseCount; ++i)
            differs = m_base[previous.base + 1 + i] != outputBlocks[previous.output + 1 + i];
        if (differs)
            hunks.push_back(k);
        previous = pairs[k];
    }

    for (qsizetype widening = 0;;) {
        IndexMap map = outputMap;
        for (qsizetype k : hunks)
            for (qsizetype a = std::max<qsizetype>(k - widening, 0); a < std::min(k + widening, anchorCount); ++a)
                map[pairs[a].base].reset();
        for (bool fine : {true, false}) {
            const QString merged = concatenated(assembleAnchored(
                m_source, m_base, outputBlocks, m_sourceBlock, map,
                [&](qsizetype start, qsizetype end, const QStringList& baseGap, const QStringList& outputGap) {
                    return mergeBlockGap(m_source, m_definitions, start, end, baseGap, outputGap, fine);
                }));
            const QString candidate = merged.chopped(1);
            QStringList candidates{cappedLineFeeds(candidate, m_longestBlank + 1)};
            if (candidates.front() != candidate)
                candidates.append(candidate);
            for (const QString& text : candidates)
                if (EditorBlock::canonicalMarkdown(text) == output)
                    return finished(text);
            for (const QString& text : candidates)
                for (const QString& alternative : listMarkerAlternatives(text))
                    if (EditorBlock::canonicalMarkdown(alternative) == output)
                        return finished(alternative);
        }
        if (widening >= anchorCount)
            break;
        widening = widening > 3 ? anchorCount : std::max<qsizetype>(1, 2 * widening);
    }
    // The author's definitions come back only where they leave the meaning
    // as the editor wrote it.
    const QString withDefinitions = appendDefinitions(output);
    return finished(EditorBlock::canonicalMarkdown(withDefinitions) == output ? withDefinitions : output);
}

std::optional<SourcePreserving::ListMarker> SourcePreserving::listMarker(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    const qsizetype numberStart = i;
    while (i < line.size() && line[i] >= u'0' && line[i] <= u'9')
        ++i;
    if (i + 1 >= line.size() || line[i + 1] != u' ')
        return std::nullopt;
    const qsizetype digits = i - numberStart;
    const QChar marker = line[i];
    if (digits == 0 && (marker == u'-' || marker == u'*' || marker == u'+'))
        return ListMarker{line.first(numberStart).toString(), {}, marker, false};
    if (digits >= 1 && digits <= 9 && (marker == u'.' || marker == u')'))
        return ListMarker{line.first(numberStart).toString(), line.sliced(numberStart, digits).toString(), marker, true};
    return std::nullopt;
}

QStringList SourcePreserving::listMarkerAlternatives(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    std::vector<std::optional<ListMarker>> markers;
    markers.reserve(std::size_t(lines.size()));
    for (const QString& line : lines)
        markers.push_back(listMarker(line));
    QStringList variantA = lines;
    QStringList variantB = lines;
    qsizetype i = 0;
    while (i < lines.size()) {
        if (!markers[i]) {
            ++i;
            continue;
        }
        const ListMarker& first = *markers[i];
        std::vector<qsizetype> members{i};
        bool blankPassed = false;
        qsizetype o = i + 1;
        for (; o < lines.size(); ++o) {
            const std::optional<ListMarker>& marker = markers[o];
            if (marker && marker->indent == first.indent && marker->ordered == first.ordered) {
                if (blankPassed && marker->marker != markers[members.back()]->marker)
                    break;
                members.push_back(o);
                blankPassed = false;
            } else if (isBlankUnit(lines[o])) {
                blankPassed = true;
            } else if (!lines[o].startsWith(first.indent + u' ')) {
                break;
            }
        }
        QMap<QChar, int> counts;
        for (qsizetype member : members)
            ++counts[markers[member]->marker];
        if (counts.size() >= 2) {
            const int highest = *std::max_element(counts.begin(), counts.end());
            QChar earliest;
            QChar latest;
            for (qsizetype member : members) {
                const QChar marker = markers[member]->marker;
                if (counts[marker] != highest)
                    continue;
                if (earliest.isNull())
                    earliest = marker;
                latest = marker;
            }
            for (qsizetype member : members) {
                const ListMarker& marker = *markers[member];
                const qsizetype at = marker.indent.size() + marker.number.size();
                variantA[member] = lines[member].first(at) + earliest + lines[member].sliced(at + 1);
                variantB[member] = lines[member].first(at) + latest + lines[member].sliced(at + 1);
            }
        }
        i = o;
    }
    QStringList result;
    const QString a = variantA.join(u'\n');
    const QString b = variantB.join(u'\n');
    if (a != text)
        result.append(a);
    if (b != text && b != a)
        result.append(b);
    return result;
}

}  // namespace verrin
