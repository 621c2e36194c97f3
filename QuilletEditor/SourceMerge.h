#pragma once

// The machinery behind source preserving: texts cut into lines and blocks,
// the units of one text mapped onto another through a minimal edit script,
// and three versions of a region (the author's source, the editor's base,
// its canonical writing of the source, and the editor's current output)
// merged top down by blocks, lines and characters, so that the author's own
// characters survive wherever the output did not change them. The merge
// guarantees nothing about meaning; source preserving accepts a merged text
// only when its canonical form is the output.
//
// Lines and blocks end with a line feed. Characters are user-perceived
// characters (a CR LF pair is one, and is no line feed). Texts compare by
// Unicode canonical equivalence.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace verrin::SourceMerge {

// One entry per old unit: the position of its match among the new units.
using IndexMap = std::vector<std::optional<qsizetype>>;

// The edit script search compares at most this many pairs of units: between
// two long texts that differ throughout it would cost time quadratic in their
// length. Past it, the parts not yet searched stay unmatched.
constexpr qsizetype maxComparisons = 20'000'000;

// The text with one line feed appended, cut after every line feed: never
// empty; an empty text is one line feed.
QStringList splitLines(const QString& text);
// The text cut after every line feed; text after the last one is dropped.
QStringList splitLineUnits(const QString& text);
// Lines grouped into blocks separated by blank lines (each blank line a block
// of its own); a fenced code block is never cut, blank lines and all.
QStringList splitSourceBlocks(const QStringList& lines);
// The same, of the lines of a text (each ending with a line feed).
QStringList splitSourceBlocksOf(const QString& text);
// splitSourceBlocksOf(text), taking the blocks that it shares at its start
// and end with the split of an earlier text (`earlierBlocks`, those of
// `earlierText`) from that split: the first `fromStart` blocks and the last
// `fromEnd` are the earlier split's.
struct SharedSplit {
    QStringList blocks;
    qsizetype fromStart = 0;
    qsizetype fromEnd = 0;
};
SharedSplit splitSourceBlocksLike(const QString& text, const QStringList& earlierBlocks, const QString& earlierText);
// The text's user-perceived characters.
QStringList characters(const QString& text);

// A minimal edit script from old to new (Myers), with `equivalent(old, new)`
// as the equality of units, as a map from old positions to new ones.
IndexMap diffMap(qsizetype oldCount, qsizetype newCount, const std::function<bool(qsizetype, qsizetype)>& equivalent);
IndexMap diffMap(const QStringList& oldUnits, const QStringList& newUnits);

// The map without the matches of blank units that stand apart from matched
// neighbours: blank units are all alike, and a minimal edit script pairs them
// anywhere, which would anchor a merge between unrelated blocks.
IndexMap withoutStrayBlanks(IndexMap map, const QStringList& oldUnits, qsizetype newCount);

// The canonical form of a unit without its last character, followed by a
// line feed (empty for an empty form), through the shared cache.
QString cachedCanonical(const QString& unit);

// Fills the gap between two anchors: the source units [start, end), the base
// gap and the output gap; returns the merged units.
using GapMerge = std::function<QStringList(qsizetype start, qsizetype end, const QStringList& baseGap,
                                           const QStringList& outputGap)>;

// The merged units: where the base and output agree between two anchors the
// source's units, elsewhere what `merge` gives; the maps go from base
// positions to source and to output positions.
QStringList assembleAnchored(const QStringList& source, const QStringList& base, const QStringList& output,
                             const IndexMap& sourceMap, const IndexMap& outputMap, const GapMerge& merge);

// A changed block region: the source's definition blocks at its edges kept,
// its lines merged between them.
QStringList mergeBlockGap(const QStringList& sourceBlocks, const std::vector<bool>& definitions, qsizetype start,
                          qsizetype end, const QStringList& baseGap, const QStringList& outputGap, bool fine);
// A changed region by lines; with `fine`, changed line gaps by characters.
QString mergeLines(const QString& source, const QString& base, const QString& output, bool fine);
QStringList mergeLineGap(const QStringList& sourceLines, const std::vector<bool>& definitionLines, qsizetype start,
                         qsizetype end, const QStringList& baseGap, const QStringList& outputGap, bool fine);
// A changed run of characters: the source's with the output's additions at
// one end, else the output's.
QStringList mergeCharacterGap(const QStringList& sourceGap, const QStringList& baseGap, const QStringList& outputGap);

// The units one after another.
QString concatenated(const QStringList& units);
bool isBlankUnit(const QString& unit);
// Equality by Unicode canonical equivalence.
bool sameText(const QString& a, const QString& b);
// The units in their canonical composition (NFC): equivalent units are equal.
QStringList normalizedUnits(const QStringList& units);

}  // namespace verrin::SourceMerge
