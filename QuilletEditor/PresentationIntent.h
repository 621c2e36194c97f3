#pragma once

// The block structure and inline formatting that parsed Markdown carries on
// every run of its attributed text: a block presentation intent (the chain of
// blocks a run lies in, each with a kind and an identity unique within one
// parse) and inline presentation flags.

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class PresentationIntent {
public:
    enum class Kind {
        paragraph,
        header,          // value: the level
        orderedList,
        unorderedList,
        listItem,        // value: the ordinal (the number an ordered item shows)
        codeBlock,       // languageHint
        blockQuote,
        thematicBreak,
        table,
        tableHeaderRow,
        tableRow,
        tableCell,
        htmlBlock,
        rawBlock,        // a block kept verbatim: its one run holds its source
    };

    struct Component {
        Kind kind = Kind::paragraph;
        qint64 identity = 0;
        qint64 value = 0;
        std::optional<QString> languageHint;
        // A task item's box: checked or not; absent for an item that is no task.
        std::optional<bool> taskChecked;

        bool operator==(const Component&) const = default;
    };

    PresentationIntent() = default;
    // Components innermost first.
    explicit PresentationIntent(std::vector<Component> components);

    // Innermost first; empty for a default intent.
    const std::vector<Component>& components() const;
    bool isEmpty() const { return components().empty(); }

    bool operator==(const PresentationIntent& other) const;

private:
    std::shared_ptr<const std::vector<Component>> m_components;
};

// Whether a kind holds other blocks (lists, items, quotes).
bool isContainerKind(PresentationIntent::Kind kind);

// Inline presentation flags, as bits of a signed 64-bit integer.
namespace InlineIntent {
constexpr qint64 emphasized = 1;
constexpr qint64 stronglyEmphasized = 2;
constexpr qint64 code = 4;
constexpr qint64 strikethrough = 32;
constexpr qint64 softBreak = 64;
constexpr qint64 lineBreak = 128;
constexpr qint64 inlineHTML = 256;  // raw HTML inside a paragraph, kept as written
constexpr qint64 blockHTML = 512;
constexpr qint64 math = 1024;  // a TeX span with its "$" delimiters, kept as written
// A block that holds no text of its own (a rule, an empty heading, item,
// quote or code block) stands in the text as one U+FFFC with this flag.
constexpr qint64 emptyBlock = 2048;
}  // namespace InlineIntent

}  // namespace verrin

Q_DECLARE_METATYPE(verrin::PresentationIntent)
