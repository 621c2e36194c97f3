// The conversion's invariants, each over the whole corpus: generated pages
// and the Markdown files of this computer's packages.

#include "MarkdownCorpus.h"
#include "MeaningDump.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/LinkDefinitions.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/SourcePreserving.h"
#include "QuilletEditor/StorageSerializer.h"

#include <QHash>
#include <QRegularExpression>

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

struct Page {
    QString name;
    QString text;
    QString canonical;
    QString base;  // the editor's text of the page's blocks
    bool generated = false;
};

// The corpus with each page's canonical form and editor's text, computed
// once for all tests.
const std::vector<Page>& pages()
{
    static const std::vector<Page> all = [] {
        std::vector<Page> result;
        for (const CorpusPage& page : corpus()) {
            const bool isGenerated = page.name.startsWith(u"generated");
            result.push_back({page.name, page.text, EditorBlock::canonicalMarkdown(page.text),
                              EditorBlock::joinBlocks(EditorBlock::splitBlocks(page.text)), isGenerated});
        }
        return result;
    }();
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

TEST(CorpusInvariants, CanonicalFormIsIdempotent)
{
    int failures = 0;
    for (const Page& page : pages()) {
        const QString twice = EditorBlock::canonicalMarkdown(page.canonical);
        if (page.canonical != twice) {
            ADD_FAILURE() << page.name.toStdString() << ": " << firstDifference(page.canonical, twice);
            if (++failures == maxReportedPages)
                return;
        }
    }
}

TEST(CorpusInvariants, CanonicalFormMeansWhatTheSourceMeans)
{
    int failures = 0;
    for (const Page& page : pages()) {
        if (texDelimiterInDestination(page.text))
            continue;
        const QString expected = meaningOf(page.text);
        const QString actual = meaningOf(page.canonical);
        if (expected != actual) {
            ADD_FAILURE() << page.name.toStdString() << ": " << firstDifference(expected, actual);
            if (++failures == maxReportedPages)
                return;
        }
    }
}

TEST(CorpusInvariants, LongTextsInPiecesHaveTheFormOfTheWhole)
{
    std::vector<CorpusPage> texts = longPages();
    for (const CorpusPage& file : systemMarkdownFiles())
        if (file.text.size() > 8192)
            texts.push_back(file);
    ASSERT_GT(texts.size(), 10u);
    int failures = 0;
    for (const CorpusPage& page : texts) {
        const QString whole = EditorBlock::canonicalMarkdownUncached(page.text);
        const QString inPieces = EditorBlock::canonicalMarkdown(page.text);
        if (whole != inPieces) {
            ADD_FAILURE() << page.name.toStdString() << ": " << firstDifference(whole, inPieces);
            if (++failures == maxReportedPages)
                return;
        }
    }
}

TEST(CorpusInvariants, UnchangedDocumentComesBackByteForByte)
{
    for (const Page& page : pages()) {
        ASSERT_EQ(SourcePreserving(page.text, page.base).preserveSource(page.base), page.text) << page.name.toStdString();
        // CR LF line breaks too, on the shorter pages.
        if (page.text.size() > 10000)
            continue;
        const QString source = QString(page.text).replace(u'\n', QStringLiteral("\r\n"));
        const QString base = EditorBlock::joinBlocks(EditorBlock::splitBlocks(source));
        ASSERT_EQ(SourcePreserving(source, base).preserveSource(base), source) << page.name.toStdString();
    }
}

// An edit appends a word to the middle paragraph of the editor's text; the
// text handed back must mean what the editor's output means, and differ from
// the author's text only in the lines of that paragraph.
TEST(CorpusInvariants, AfterAnEditOnlyTheEditedBlockDiffers)
{
    int edits = 0;
    int failures = 0;
    for (const Page& page : pages()) {
        if (page.generated)
            continue;
        const QString& base = page.base;
        QStringList chunks = base.split(QStringLiteral("\n\n"));
        std::vector<qsizetype> paragraphs;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const QString& chunk = chunks[i];
            if (!chunk.isEmpty() && chunk[0].isLetter() && !chunk.contains(u'\n') && !chunk.contains(u'<')
                && !chunk.contains(u'|'))
                paragraphs.push_back(i);
        }
        if (paragraphs.empty())
            continue;
        chunks[paragraphs[paragraphs.size() / 2]] += QStringLiteral(" edited");
        const QString output = EditorBlock::canonicalMarkdown(chunks.join(QStringLiteral("\n\n")));
        const QString result = SourcePreserving(page.text, base).preserveSource(output);
        ++edits;
        ASSERT_EQ(EditorBlock::canonicalMarkdown(result), output) << page.name.toStdString();
        const QStringList before = page.text.split(u'\n');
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
        if (!oneParagraph || changed.size() > 12) {
            ADD_FAILURE() << page.name.toStdString() << ": " << changed.size() << " lines of the author's text changed";
            if (++failures == maxReportedPages)
                return;
        }
    }
    EXPECT_GT(edits, 100);
}

// The styled text of canonical Markdown reads back as the same Markdown. Two
// things the styled text cannot hold are left out: link definitions (which
// the canonical form puts after its raw blocks) and lines holding only a
// linked picture (which the canonical form keeps as the author wrote them).
TEST(CorpusInvariants, StyledCanonicalTextSerializesBackToItself)
{
    const EditorTheme theme = EditorTheme::forConfiguration(MarkdownEditorConfiguration());
    static const QRegularExpression linkedPictureLine(QStringLiteral(R"(^\s*\[!\[.*\]\(\S+\)\]\(\S+\)\s*$)"),
                                                      QRegularExpression::MultilineOption);
    int failures = 0;
    for (const Page& page : pages()) {
        if (linkedPictureLine.match(page.canonical).hasMatch())
            continue;
        QStringList lines = page.canonical.split(u'\n');
        while (!lines.isEmpty() && (isDefinitionLine(lines.back()) || lines.back().isEmpty()))
            lines.removeLast();
        const QString expected = lines.join(u'\n');
        const AttributedString styled = DisplayStyler::styledText(MarkdownBlockPreserver::attributedMarkdown(page.canonical), theme);
        const QString serialized = StorageSerializer::serializeStorage(styled);
        if (serialized != expected) {
            ADD_FAILURE() << page.name.toStdString() << ": " << firstDifference(expected, serialized);
            if (++failures == maxReportedPages)
                return;
        }
    }
}
