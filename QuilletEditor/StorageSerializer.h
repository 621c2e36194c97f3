#pragma once

// The text storage of one text block (the styled text of DisplayStyler after
// any edits) read back into Markdown. Each line (cut at U+000A) is analysed
// into a LineInfo from its attributes (presentation intent, the editor's
// keys, fonts); the lines are then assembled into the blocks they form and
// written by the Markdown writer, so that text the user has not touched
// comes back in the writer's own form.

#include "QuilletEditor/AttributedString.h"
#include "QuilletEditor/InlineRun.h"

#include <QList>

#include <optional>
#include <variant>
#include <vector>

namespace verrin::StorageSerializer {

enum class Container { bulletList, orderedList, quote };

struct Leaf {
    enum class Kind { heading, codeBlock, rawMarkdownBlock, paragraph, thematicBreak };
    Kind kind = Kind::paragraph;
    qint64 level = 0;                // heading
    std::optional<QString> language; // code block
    QString source;                  // raw block

    bool operator==(const Leaf&) const = default;
};

struct LineInfo {
    std::vector<Container> containers;  // outermost first
    std::vector<std::optional<qint64>> lists;     // per container: its identity
    std::vector<std::optional<qint64>> ordinals;  // per container: a list's start; none for a quote
    std::optional<qint64> codeBlock;
    Leaf leaf;
    std::vector<InlineRun> inlineRuns;
    QString rawText;
    bool continuesItem = false;  // in a list, without a marker: more of the item above
    std::optional<bool> task;    // the task box of the item the line starts
    bool emptyBlock = false;     // the line shows a block without text
};

struct Structure {
    std::vector<Container> containers;
    Leaf leaf;
    std::optional<bool> task;
};

// Never fails. Safe on any thread. The analyses of lines and the Markdown of
// blocks are kept in bounded caches across calls, found again by the text and
// the attributes' identities (TextAttributes::identity()) of the runs, so that
// after typing only the edited lines are read again: a storage keeps the
// identities of the runs that no change touched.
QString serializeStorage(const AttributedString& storage);

// A line's containers and leaf kind, from the first presentation intent on it.
Structure lineStructure(const AttributedString& line);

// The steps: the storage's lines analysed, and analysed lines written as
// Markdown (without the caches).
std::vector<LineInfo> lineInfos(const AttributedString& storage);
QString assemble(const std::vector<LineInfo>& lines);
// Lines of nothing but quote marks, indentation and at most one list marker
// without their trailing white space, outside code fences.
QStringList trimMarkerLines(QStringList lines);

}  // namespace verrin::StorageSerializer
