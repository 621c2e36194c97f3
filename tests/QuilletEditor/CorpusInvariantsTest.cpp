// The conversion's invariants, each over the whole corpus: generated pages
// and the Markdown files of this computer's packages.

#include "MarkdownCorpus.h"
#include "MeaningDump.h"

#include "QuilletEditor/EditorBlock.h"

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

// The browser's parser rewrites "\(" and "\)" as TeX delimiters even inside
// a link's destination ("wiki/V8_\(JavaScript_engine\)" links to
// "V8_$JavaScript_engine$"); the canonical form keeps the parentheses, so
// such a page reads differently to it.
bool texDelimiterInDestination(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\]\([^)\s]*\\[()])"));
    return pattern.match(text).hasMatch();
}

// Stops after a few failing pages: one fault tends to show on many.
constexpr int maxReportedPages = 8;

}  // namespace

TEST(CorpusInvariants, CanonicalFormIsIdempotent)
{
    int failures = 0;
    for (const CorpusPage& page : corpus()) {
        const QString once = EditorBlock::canonicalMarkdown(page.text);
        const QString twice = EditorBlock::canonicalMarkdown(once);
        if (once != twice) {
            ADD_FAILURE() << page.name.toStdString() << ": " << firstDifference(once, twice);
            if (++failures == maxReportedPages)
                return;
        }
    }
}

TEST(CorpusInvariants, CanonicalFormMeansWhatTheSourceMeans)
{
    int failures = 0;
    for (const CorpusPage& page : corpus()) {
        if (texDelimiterInDestination(page.text))
            continue;
        const QString canonical = EditorBlock::canonicalMarkdown(page.text);
        const QString expected = meaningOf(page.text);
        const QString actual = meaningOf(canonical);
        if (expected != actual) {
            ADD_FAILURE() << page.name.toStdString() << ": " << firstDifference(expected, actual);
            if (++failures == maxReportedPages)
                return;
        }
    }
}
