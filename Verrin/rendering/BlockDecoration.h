#pragma once

// How the layout engine draws one rendered paragraph (backgrounds, borders,
// quote bars, check boxes), and the chain of lists, items and quotes that
// contain it. Builders fill a decoration while rendering; afterwards it is
// only read.

#include "Verrin/rendering/TableRow.h"
#include "Verrin/rendering/Theme.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace verrin {

class BlockGroup {
public:
    struct List {
        bool ordered = false;
        int count = 0;
    };
    struct Item {
        QString marker;
        std::optional<bool> task;
    };
    struct Quote {};
    using Kind = std::variant<List, Item, Quote>;

    BlockGroup(Kind kind, std::shared_ptr<const BlockGroup> parent) : kind(std::move(kind)), parent(std::move(parent)) {}
    BlockGroup(const BlockGroup&) = delete;
    BlockGroup& operator=(const BlockGroup&) = delete;
    // Releases the chain of parents in a loop, never recursively.
    ~BlockGroup();

    // The groups from the outermost down to this one.
    std::vector<const BlockGroup*> chain() const;

    const Kind kind;
    std::shared_ptr<const BlockGroup> parent;
};

class BlockDecoration {
public:
    struct Code {
        std::optional<QString> language;
    };
    struct Underline {
        long long level = 1;
    };
    struct TableRow {
        std::shared_ptr<verrin::TableRow> row;
    };
    struct Plain {};
    struct Rule {};
    using Kind = std::variant<Code, Underline, TableRow, Plain, Rule>;

    BlockDecoration(Kind kind, double indent, std::vector<double> bars, double zoom,
                    std::shared_ptr<const Theme> theme)
        : kind(std::move(kind)), indent(indent), bars(std::move(bars)), zoom(zoom), theme(std::move(theme))
    {
    }

    // Whether the standard layout draws the paragraph as well.
    bool isTrivial() const;

    const Kind kind;
    const double indent;             // the block's left edge, from the container's
    const std::vector<double> bars;  // quote bar positions, outermost first
    QSet<double> barsAbove;          // bars continuing from the paragraph before
    QSet<double> barsBelow;          // bars continuing into the paragraph after
    const double zoom;
    const std::shared_ptr<const Theme> theme;  // one for every paragraph of a rendering, never null
    std::optional<bool> task;  // set on a task item's first paragraph
    bool hasInlineCode = false;
    std::shared_ptr<const BlockGroup> group;
};

}  // namespace verrin
