#pragma once

// The Markdown of one text block as attributed text (MarkdownIntentParser),
// with the constructs that the editor cannot edit kept verbatim: front matter,
// GFM tables and HTML blocks, where the parser finds them (also inside lists
// and quotes). Each stands in the text as one placeholder run "Table"
// carrying its exact source under QuilletAttributes::rawMarkdownBlock() and a
// PresentationIntent whose innermost component is a rawBlock, with the lists
// and quotes around it.

#include "QuilletEditor/AttributedString.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <variant>
#include <vector>

namespace verrin::MarkdownBlockPreserver {

struct Segment {
    enum class Kind { markdown, rawBlock };
    Kind kind = Kind::markdown;
    QString text;  // a raw block's lines joined with "\n", without a final line feed

    static Segment markdown(QString text) { return {Kind::markdown, std::move(text)}; }
    static Segment rawBlock(QString text) { return {Kind::rawBlock, std::move(text)}; }
    bool operator==(const Segment&) const = default;
};

// Never fails; pure.
AttributedString attributedMarkdown(const QString& markdown);

// The text cut into Markdown to parse and raw blocks (front matter), empty
// Markdown dropped.
std::vector<Segment> segments(const QString& markdown);

// One piece of Markdown parsed, its HTML blocks made raw placeholders. Link
// reference definitions of `definitions` (lines of a text this piece was cut
// from) serve its links too. Identities are drawn from `nextIdentity` on.
AttributedString parseMarkdown(const QString& text, qint64& nextIdentity, const QString& definitions = {});

// The link reference definitions of a text that stand on lines of their own at
// the start of a block, as lines without their list and quote marks.
QString definitionLines(const QString& markdown);

// Line tests of segments().
QString stripContainerMarkers(QStringView line);
bool isDelimiterRow(QStringView line);
bool startsTable(const QStringList& lines, qsizetype index);
std::vector<Segment> dropEmptySegments(std::vector<Segment> segments);

// Whether a line is empty after white space and line breaks are removed.
bool isBlank(QStringView line);

}  // namespace verrin::MarkdownBlockPreserver
