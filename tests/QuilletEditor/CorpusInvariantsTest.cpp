// The conversion's invariants, each over the whole corpus: generated pages
// and the real Markdown files of corpus/. Invariants that share a page's
// intermediate result (its canonical form, or the editor's text of its
// blocks) are checked in one pass over the corpus, each reporting its own
// failures under its own name: ctest runs every test case in a process of
// its own, which would work each page out again.

#include "MarkdownCorpus.h"
#include "MeaningDump.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/LinkDefinitions.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/SourcePreserving.h"
#include "QuilletEditor/StorageSerializer.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// A failure shows the first lines where two texts part, not two whole pages.
std::string firstDifference(const QString& expected, const QString& actual)
{
    const QStringList a = expected.split(u'\n');
    const QStringList b = actual.split(u'\n');
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto around = [&](const QStringList& lines) {
        return lines.mid(std::max<qsizetype>(0, i - 2), 5).join(u'\n').toStdString();
    };
    return "at line " + std::to_string(i + 1) + "\n--- expected:\n" + around(a) + "\n--- actual:\n" + around(b);
}

// Stops after a few failing pages: one fault tends to show on many.
constexpr int maxReportedPages = 8;

// The failures of one invariant, each naming the invariant and the page.
class Failures {
public:
    explicit Failures(const char* invariant) : m_invariant(invariant) {}

    void check(const CorpusPage& page, const std::optional<std::string>& failure)
    {
        if (!failure || m_reported == maxReportedPages)
            return;
        ++m_reported;
        ADD_FAILURE() << m_invariant << ": " << page.name.toStdString() << ": " << *failure;
    }

private:
    const char* m_invariant;
    int m_reported = 0;
};

std::optional<std::string> difference(const QString& expected, const QString& actual)
{
    if (expected == actual)
        return std::nullopt;
    return firstDifference(expected, actual);
}

bool isGenerated(const CorpusPage& page)
{
    return page.name.startsWith(u"generated");
}

// The corpus, read once per process; it fails the test where the corpus
// folder's files were not found.
const std::vector<CorpusPage>& pages()
{
    static const std::vector<CorpusPage> all = corpus();
    EXPECT_GE(corpusFiles().size(), 20u) << "the corpus files of " << VERRIN_TEST_CORPUS_DIR;
    return all;
}

// The browser's parser rewrites "\(" and "\)" as TeX delimiters even inside
// a link's destination ("wiki/V8_\(JavaScript_engine\)" links to
// "V8_$JavaScript_engine$"); the canonical form keeps the parentheses, so
// such a page reads differently to it.
bool texDelimiterInDestination(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"((\]\(|\]:)[^\n]*\\\()"));
    return pattern.match(text).hasMatch();
}

std::optional<std::string> idempotenceFailure(const QString& canonical)
{
    return difference(canonical, EditorBlock::canonicalMarkdown(canonical));
}

std::optional<std::string> meaningFailure(const QString& text, const QString& canonical)
{
    if (texDelimiterInDestination(text))
        return std::nullopt;
    return difference(meaningOf(text), meaningOf(canonical));
}

// The styled text of canonical Markdown reads back as the same Markdown. Two
// things the styled text cannot hold are left out: link definitions (which
// the canonical form puts after its raw blocks) and lines holding only a
// linked picture (which the canonical form keeps as the author wrote them).
std::optional<std::string> styledTextFailure(const QString& canonical, const EditorTheme& theme)
{
    static const QRegularExpression linkedPictureLine(QStringLiteral(R"(^\s*\[!\[.*\]\(\S+\)\]\(\S+\)\s*$)"),
                                                      QRegularExpression::MultilineOption);
    if (linkedPictureLine.match(canonical).hasMatch())
        return std::nullopt;
    QStringList lines = canonical.split(u'\n');
    while (!lines.isEmpty() && (isDefinitionLine(lines.back()) || lines.back().isEmpty()))
        lines.removeLast();
    const AttributedString styled = DisplayStyler::styledText(MarkdownBlockPreserver::attributedMarkdown(canonical), theme);
    return difference(lines.join(u'\n'), StorageSerializer::serializeStorage(styled));
}

// The editor's text of a page's blocks.
QString editorText(const QString& text)
{
    return EditorBlock::joinBlocks(EditorBlock::splitBlocks(text));
}

// An unchanged document comes back byte for byte; with CR LF line breaks
// too, on the shorter pages.
std::optional<std::string> unchangedFailure(const QString& text, const QString& base)
{
    if (auto failure = difference(text, SourcePreserving(text, base).preserveSource(base)))
        return failure;
    if (text.size() > 10000)
        return std::nullopt;
    const QString source = QString(text).replace(u'\n', QStringLiteral("\r\n"));
    const QString crlfBase = editorText(source);
    if (auto failure = difference(source, SourcePreserving(source, crlfBase).preserveSource(crlfBase)))
        return "with CR LF line breaks, " + *failure;
    return std::nullopt;
}

// The indices of the editor's text's chunks that are one-line paragraphs.
std::vector<qsizetype> plainParagraphs(const QStringList& chunks)
{
    std::vector<qsizetype> paragraphs;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QString& chunk = chunks[i];
        if (!chunk.isEmpty() && chunk[0].isLetter() && !chunk.contains(u'\n') && !chunk.contains(u'<')
            && !chunk.contains(u'|'))
            paragraphs.push_back(i);
    }
    return paragraphs;
}

// Edits per page of the corpus's files, each of one paragraph alone: a
// small corpus is edited at several places of each page.
constexpr std::size_t editsPerPage = 8;

// At most editsPerPage of `paragraphs`, spread over them from the first to
// the last.
std::vector<qsizetype> spreadOut(const std::vector<qsizetype>& paragraphs)
{
    if (paragraphs.size() <= editsPerPage)
        return paragraphs;
    std::vector<qsizetype> chosen;
    for (std::size_t i = 0; i < editsPerPage; ++i)
        chosen.push_back(paragraphs[i * (paragraphs.size() - 1) / (editsPerPage - 1)]);
    return chosen;
}

// An edit appends a word to one paragraph (the chunk `edited`) of the
// editor's text; the text handed back must mean what the editor's output
// means, and differ from the author's text only in the lines of that
// paragraph.
std::optional<std::string> editFailure(const QString& text, const QString& base, qsizetype edited)
{
    QStringList chunks = base.split(QStringLiteral("\n\n"));
    chunks[edited] += QStringLiteral(" edited");
    const QString output = EditorBlock::canonicalMarkdown(chunks.join(QStringLiteral("\n\n")));
    const QString result = SourcePreserving(text, base).preserveSource(output);
    if (auto failure = difference(output, EditorBlock::canonicalMarkdown(result)))
        return "the text handed back does not mean the editor's output, " + *failure;
    const QStringList before = text.split(u'\n');
    const QStringList after = result.split(u'\n');
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QStringList changed = before.mid(prefix, before.size() - prefix - suffix);
    const bool oneParagraph = std::none_of(changed.begin(), changed.end(), [](const QString& line) {
        return line.trimmed().isEmpty();
    });
    if (!oneParagraph || changed.size() > 12)
        return std::to_string(changed.size()) + " lines of the author's text changed";
    return std::nullopt;
}

// Long pages joined from generated ones: the canonical form works on long
// texts in pieces.
std::vector<CorpusPage> longPages()
{
    std::vector<CorpusPage> result;
    QString text;
    for (const CorpusPage& page : generatedPages(1500, 7)) {
        text += page.text + QStringLiteral("\n\n");
        if (text.size() > 20000) {
            result.push_back({QStringLiteral("long page %1").arg(result.size()), text});
            text.clear();
        }
    }
    return result;
}

}  // namespace

// The invariants of a page's canonical form, each over the corpus.
TEST(CorpusInvariants, TheCanonicalFormOfEveryPage)
{
    const EditorTheme theme = EditorTheme::forConfiguration(MarkdownEditorConfiguration());
    Failures idempotent("the canonical form is idempotent");
    Failures meaning("the canonical form means what the source means");
    Failures styled("the styled canonical text serializes back to itself");
    for (const CorpusPage& page : pages()) {
        const QString canonical = EditorBlock::canonicalMarkdown(page.text);
        idempotent.check(page, idempotenceFailure(canonical));
        meaning.check(page, meaningFailure(page.text, canonical));
        styled.check(page, styledTextFailure(canonical, theme));
    }
}

TEST(CorpusInvariants, LongTextsInPiecesHaveTheFormOfTheWhole)
{
    std::vector<CorpusPage> texts = longPages();
    for (const CorpusPage& file : corpusFiles())
        if (file.text.size() > 8192)
            texts.push_back(file);
    ASSERT_GT(texts.size(), 10u);
    Failures inPieces("a long text in pieces has the canonical form of the whole");
    for (const CorpusPage& page : texts)
        inPieces.check(page, difference(EditorBlock::canonicalMarkdownUncached(page.text),
                                        EditorBlock::canonicalMarkdown(page.text)));
}

// The invariants of source preserving, each over the corpus; the generated
// pages, whose blocks may interrupt each other without a blank line, are
// not edited.
TEST(CorpusInvariants, TheSourceOfEveryPageIsPreserved)
{
    Failures unchanged("an unchanged document comes back byte for byte");
    Failures edited("after an edit only the edited block differs");
    int edits = 0;
    for (const CorpusPage& page : pages()) {
        const QString base = editorText(page.text);
        unchanged.check(page, unchangedFailure(page.text, base));
        if (isGenerated(page))
            continue;
        for (const qsizetype chunk : spreadOut(plainParagraphs(base.split(QStringLiteral("\n\n"))))) {
            ++edits;
            edited.check(page, editFailure(page.text, base, chunk));
        }
    }
    EXPECT_GT(edits, 80);
}
