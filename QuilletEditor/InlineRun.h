#pragma once

// One run of inline content of a block, and the inline Markdown writer:
// emphasis and strikethrough delimiters opened and closed across runs, code
// spans, links and pictures, backslash escapes and hard breaks, and the
// escaping functions shared by the writers.

#include "QuilletEditor/PresentationIntent.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <set>
#include <vector>

namespace verrin {

struct InlineRun {
    // The flags a run keeps: emphasis, strong emphasis, code, strikethrough,
    // and the two kinds of text kept as written (inline HTML, TeX spans).
    static constexpr qint64 keptFlags = InlineIntent::emphasized | InlineIntent::stronglyEmphasized
        | InlineIntent::code | InlineIntent::strikethrough | InlineIntent::inlineHTML | InlineIntent::math;

    // The run's characters; a hard break is U+2028, a soft break "\n". For a
    // picture, its description.
    QString text;
    qint64 flags = 0;  // InlineIntent bits, within keptFlags
    std::optional<QString> link;  // a link's destination as written
    std::optional<QString> linkTitle;
    std::optional<QString> imageURL;  // a picture's source; a run with one is a picture
    std::optional<QString> imageTitle;
    std::optional<QString> rawMarkdownBlock;
    std::optional<PresentationIntent> presentationIntent;

    bool isVerbatim() const { return flags & (InlineIntent::inlineHTML | InlineIntent::math); }
    bool operator==(const InlineRun&) const = default;

    // Equal flags, links, pictures and raw blocks; the block intent is not compared.
    static bool sameFormatting(const InlineRun& a, const InlineRun& b);
    // Neighbours of the same formatting joined.
    static std::vector<InlineRun> mergeRuns(const std::vector<InlineRun>& runs);

    // The inline Markdown of one block's runs. May hold "\n" (soft breaks, and
    // hard breaks written as a backslash before a line feed); never ends in a
    // hard break.
    static QString writeMarkdown(const std::vector<InlineRun>& runs);

    // "~~", "**", "*" for the flags, outermost first.
    static QStringList openingDelimiters(qint64 flags);
    // A code span of the text, its fence of none of the lengths of
    // `avoidedFences` (those of backtick runs that it must not close).
    static QString codeSpan(const QString& text, const std::set<qsizetype>& avoidedFences = {});
    // Text with the characters escaped that would otherwise be read as markup.
    // "$" is escaped when `dollars` is set (a TeX span could otherwise pair it).
    // In a link's text every "[" is escaped: the link's own brackets must pair.
    enum class Context { text, linkText };
    static QString escapeText(const QString& text, bool dollars = false, Context context = Context::text);
    // The positions of "[[" openings of wiki-style links, which stay unescaped.
    static std::set<qsizetype> wikiLinkOpenings(QStringView text);
};

// A link destination as Markdown: as it is where nothing in it needs care,
// else with "(", ")" and "\" escaped, and in angle brackets when it holds
// spaces or is empty, or where asked.
QString escapeLinkDestination(const QString& destination, bool inAngleBrackets = false);
// A code block's language as the info string of its fence, where the parser
// reads backslash escapes and character references.
QString escapeInfoString(const QString& language);
// A link or picture title as Markdown: " \"title\"", or nothing.
QString linkTitleSuffix(const std::optional<QString>& title);

// One line of a paragraph, with what would start another block escaped.
// `continuation` is set for every line after the first, where a line of "="
// or "-" would underline the paragraph as a heading.
QString escapeLineStart(const QString& line, bool continuation = false);
// Pipes outside code spans escaped: a line that reads as no table row.
QString escapePipes(const QString& line);
// A line of a paragraph or heading as it reads back. Spaces and tabs at its
// start would be dropped by the parser (or make indented code), so the first
// is written as a character reference; those at its end are left out, as the
// parser drops them too (two spaces would make a hard break) and they do not
// show.
QString withLineEdgesWritten(QString line);
// The lines of a paragraph's inline Markdown, each through escapeLineStart
// and withLineEdgesWritten, and pipes escaped in lines that would start a
// table.
QStringList paragraphLines(const QString& markdown);

// Backslash escapes of ASCII punctuation removed.
QString unescapeMarkdown(const QString& text);

}  // namespace verrin
