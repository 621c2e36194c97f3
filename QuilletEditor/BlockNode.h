#pragma once

// The block tree of parsed Markdown (a list holding items holding paragraphs
// holding runs), built in one pass over the runs of the attributed text, and
// the Markdown writer that writes it back in the editor's canonical style:
// "#" headings, "-" bullets, "1." numbering that runs on from the first item,
// "```" fences, "> " quotes, "***" rules, one blank line between blocks,
// tight lists, raw blocks verbatim.

#include "QuilletEditor/AttributedString.h"
#include "QuilletEditor/InlineRun.h"
#include "QuilletEditor/PresentationIntent.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class BlockNode {
public:
    struct Role {
        enum class Type { intent, syntheticParagraph, root };
        Type type = Type::root;
        PresentationIntent::Component component;  // of an intent node
        qint64 synthetic = 0;                     // -1, -2, ... in document order

        static Role intent(const PresentationIntent::Component& component) { return {Type::intent, component, 0}; }
        static Role syntheticParagraph(qint64 number) { return {Type::syntheticParagraph, {}, number}; }
        static Role root() { return {}; }
        bool operator==(const Role&) const = default;
    };

    explicit BlockNode(Role role) : role(role) {}
    BlockNode(const BlockNode&) = delete;
    BlockNode& operator=(const BlockNode&) = delete;

    const Role role;
    std::vector<std::unique_ptr<BlockNode>> children;
    std::vector<InlineRun> runs;

    // The kind of block: its component's kind; paragraph for a synthetic
    // paragraph; none for the root.
    std::optional<PresentationIntent::Kind> kind() const;

    // Never fails; the root of a new tree.
    static std::unique_ptr<BlockNode> parseBlockTree(const AttributedString& parsed);

    // Lines without line feeds; an empty string is a blank line.
    static QStringList writeMarkdown(const BlockNode& node, bool separated);
    // Writes one child of a node: `alternate` asks a list that follows a list
    // of its kind for the other markers. The default is writeBlock(), or
    // writeList() for an alternate list.
    using ChildWriter = std::function<QStringList(std::size_t index, const BlockNode& child, bool alternate)>;
    static QStringList writeMarkdown(const BlockNode& node, bool separated, const ChildWriter& writeChild);
    static QStringList writeBlock(const BlockNode& node);
    static QStringList writeList(const BlockNode& node, bool ordered, bool alternate);
    // An ordered list where `bullet` is empty, else a list of that marker.
    static QStringList writeListWithBullet(const BlockNode& node, const QString& bullet, bool alternate);
    static QStringList writeListItem(const BlockNode& item);
    static std::optional<QString> firstRawBlock(const BlockNode& node);
};

// The writer's line functions, shared with the storage serializer.

// A fence of backticks (three, or one more than any run of backticks that
// starts a code line), or of tildes when the language holds a backtick.
QStringList codeFenceLines(const std::optional<QString>& language, const QStringList& code);
// Each line after "> "; an empty line as ">" alone; no lines as ">".
QStringList quoteLines(const QStringList& lines);
// The first line after the marker prefix, later non-empty lines indented by
// its width; no lines give the prefix without its last character.
QStringList listItemLines(const QString& prefix, const QStringList& lines);
QStringList codeBlockLines(const std::optional<QString>& language, const std::vector<InlineRun>& runs);
// A heading: "#" repeated for its level (1 to 6); a level 1 or 2 heading whose
// text runs over several lines is underlined instead.
QStringList headingLines(qint64 level, const QString& markdown);

}  // namespace verrin
