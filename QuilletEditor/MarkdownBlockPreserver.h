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
#include <QSet>
#include <QStringView>

#include <optional>
#include <variant>
#include <vector>

namespace verrin::MarkdownBlockPreserver {

// The value of a rawBlock component: what the raw block is.
constexpr qint64 rawBlockOfText = 0;         // a table, an HTML block
constexpr qint64 rawBlockOfFrontMatter = 1;  // the page's metadata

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
// The same, with the link reference definitions of a longer text that this
// one was cut from (usableDefinitions() of it) serving its links.
AttributedString attributedMarkdown(const QString& markdown, const QString& definitions);
// definitionLines() of a text, when the parser reads all of them as definitions.
QString usableDefinitions(const QString& markdown);
// The same, of definitionLines() already found.
QString usableOf(const QString& definitions);
// Whether the parser reads a line as a link reference definition.
bool readsAsDefinition(const QString& line);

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
QStringView containerContent(QStringView line);
bool isDelimiterRow(QStringView line);
bool startsTable(const QStringList& lines, qsizetype index);
std::vector<Segment> dropEmptySegments(std::vector<Segment> segments);

// Whether a line is empty after white space and line breaks are removed.
bool isBlank(QStringView line);
inline bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }
QStringView trimmedSpacesAndTabs(QStringView text);

// The line that closes front matter opened on the first line, or -1.
qsizetype frontMatterEnd(const QList<QStringView>& lines);

// A fenced code block's fence, as far as lines tell: three or more backticks
// (with no backtick after them) or tildes open it, and only a line of at
// least as many of the same mark, and nothing else, closes it.
class FenceTracker {
public:
    bool isOpen() const { return m_length > 0; }
    // Takes a line's content (its container marks removed); returns whether
    // the line belongs to a fence (opens, lies in or closes one).
    bool take(QStringView content);
    bool opens(QStringView content);
    bool closes(QStringView content) const;
    void close();

private:
    QChar m_mark;
    qsizetype m_length = 0;
};

// An HTML block that blank lines do not end (a comment, a processing
// instruction, a declaration, CDATA, "script", "pre", "style" or
// "textarea"), as far as lines tell: a line whose content starts with its
// tag, after at most three spaces, starts it, and it stays open up to the
// first line that holds its end (the starting line itself included).
class HTMLBlockTracker {
public:
    bool isOpen() const { return !m_end.isEmpty(); }
    // Whether the content starts such a block, which then stays open unless
    // the content holds its end too.
    bool starts(QStringView content);
    // Whether the line holds the end of the open block, which closes it.
    bool ends(QStringView line);
    void close() { m_end.clear(); }

private:
    QString m_end;
};

// definitionLines() of a text given line by line.
class DefinitionScanner {
public:
    void take(QStringView line);
    QString definitions() const;
    // Whether the lines taken leave a fence open, or an HTML block that
    // blank lines do not end.
    bool inFence() const { return m_fence.isOpen(); }
    bool inHTML() const { return m_html.isOpen(); }

private:
    // take() of a line's containerContent().
    void takeContent(QStringView content, bool inContainer);
    void add(QStringView definition);
    bool counts(QStringView definition) const;
    void endBlock();

    FenceTracker m_fence;
    HTMLBlockTracker m_html;
    bool m_htmlInContainer = false;
    bool m_previousBlank = false;
    bool m_blockStart = true;
    bool m_paragraphStart = true;  // no line of a paragraph before this one
    QSet<QString> m_labels;
    QString m_definitions;
    // A paragraph's first line, until the next line shows whether it is the
    // header of a table; whether it stood in a list or a quote; and whether
    // it is a definition (which a table's header is not).
    QString m_firstLine;
    bool m_firstLineInContainer = false;
    bool m_firstLineDefines = false;
    // Inside a table's rows, whether the table stands in a list or a quote.
    std::optional<bool> m_table;
};

}  // namespace verrin::MarkdownBlockPreserver
