// A page of more pieces than its budget takes: rendered up to the budget,
// then a notice and the rest of the page as plain text.

#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/TextAttributes.h"
#include "markdown/MarkdownParser.h"

#include <QFile>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

using namespace verrin;

namespace {

MarkdownDocument parsed(const QString& page)
{
    return MarkdownParser::parse(page, MarkdownParser::Macros::keep);
}

DocumentRenderer::Output renderWithin(const MarkdownDocument& document, qint64 budget)
{
    return DocumentRenderer::render(document.blocks, document.frontMatter, URL::parse(u"https://example.com/page"),
                                    Theme::standard(), 1, {}, budget);
}

bool hasAttachment(const QTextBlock& block)
{
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
        if (fragment.fragment().charFormat().objectType() != QTextFormat::NoObject)
            return true;
    return false;
}

// What the rendering shows as rich text and after the notice; none when it
// has no notice.
struct Parts {
    int richParagraphs = 0;
    int richAttachments = 0;
    int richTableRows = 0;
    int notices = 0;
    QString plain;  // the paragraphs after the notice, one line each
    bool plainIsPlain = true;  // no attachment, table row or second format after the notice
};

Parts partsOf(const QTextDocument& text)
{
    Parts parts;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (block.text() == DocumentRenderer::plainRestNotice()) {
            ++parts.notices;
            continue;
        }
        if (parts.notices == 0) {
            ++parts.richParagraphs;
            parts.richAttachments += hasAttachment(block) ? 1 : 0;
            parts.richTableRows += tableRow(block) ? 1 : 0;
            continue;
        }
        parts.plain += block.text().replace(QChar::LineSeparator, u'\n') + u'\n';
        const auto formats = block.textFormats();
        parts.plainIsPlain = parts.plainIsPlain && !tableRow(block) && !hasAttachment(block) && formats.size() <= 1;
    }
    return parts;
}

QString manyLines(int count, const std::function<QString(int)>& line)
{
    QString page;
    for (int i = 0; i < count; ++i)
        page += line(i);
    return page;
}

}  // namespace

TEST(PageBudget, RefusesPastItsLimitAndStaysSpent)
{
    PageBudget budget(10 * PageBudget::cost(PageBudget::Piece::run));
    EXPECT_TRUE(budget.charge(PageBudget::Piece::run, 9));
    EXPECT_FALSE(budget.charge(PageBudget::Piece::run, 2));
    EXPECT_TRUE(budget.isSpent());
    EXPECT_FALSE(budget.charge(PageBudget::Piece::run));
}

TEST(PageBudget, PastItsBudgetThePageGoesOnAsPlainTextUnderANotice)
{
    struct Case {
        const char* name;
        QString page;
        bool attachments;  // the rich part holds some
        bool tableRows;
        bool stopsEarly = true;  // most of the page is plain
    };
    const Case cases[] = {
        {"formulas in paragraphs",
         manyLines(3000, [](int i) { return QStringLiteral("$x_{%1}$ and *word* %1\n\n").arg(i); }), true, false},
        {"one paragraph of formulas", manyLines(20'000, [](int i) { return QStringLiteral("$y_{%1}$ ").arg(i); }),
         true, false},
        {"table rows", QStringLiteral("| a | b |\n|---|---|\n") + manyLines(5000, [](int i) {
             return QStringLiteral("| row %1 | **%1** |\n").arg(i);
         }), false, true},
        {"task items in a quote", manyLines(5000, [](int i) {
             return QStringLiteral("> - [%1] task [%2](https://example.com/%2)\n").arg(i % 2 ? u'x' : u' ').arg(i);
         }), false, false},
        {"pictures", manyLines(3000, [](int i) { return QStringLiteral("![p%1](p%1.png) text\n\n").arg(i); }),
         true, false},
        {"code", QStringLiteral("```cpp\n") + manyLines(20'000, [](int i) {
             return QStringLiteral("int x%1 = %1; // note\n").arg(i);
         }) + QStringLiteral("```\n\nafter\n"), false, false, false},
    };
    constexpr qint64 budget = 256 * 1024;
    for (const Case& c : cases) {
        const MarkdownDocument document = parsed(c.page);
        const auto output = renderWithin(document, budget);
        const Parts parts = partsOf(*output.text);
        ASSERT_EQ(parts.notices, 1) << c.name;
        EXPECT_GT(parts.richParagraphs, 0) << c.name;
        EXPECT_EQ(parts.richAttachments > 0, c.attachments) << c.name;
        EXPECT_EQ(parts.richTableRows > 0, c.tableRows) << c.name;
        EXPECT_TRUE(parts.plainIsPlain) << c.name;
        // The plain text is what the page's text is from where rendering stopped.
        const QString whole = blocksPlainText(document.blocks);
        EXPECT_FALSE(parts.plain.isEmpty()) << c.name;
        EXPECT_TRUE(whole.endsWith(parts.plain)) << c.name;
        // Rendering stopped near the budget, not at the end of the page; a
        // code block past it goes on uncoloured.
        EXPECT_EQ(parts.plain.size() > whole.size() / 2, c.stopsEarly) << c.name;
    }
    // A page within its budget has no notice.
    EXPECT_EQ(partsOf(*renderWithin(parsed(QStringLiteral("$x$ and $y$\n")), budget).text).notices, 0);
}

namespace {

qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLongLong();
    return -1;
}

// The peak resident size starts again from the present one.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// In a process of its own: renders 100,000 formulas of their own, which
// take some 150 MB of rich text, within a budget of 4 MiB, and exits with 0
// when rendering stopped with the notice and grew the process by less than
// `allowed`, else with 1 and says why.
[[noreturn]] void renderFormulasAndExit(qint64 allowed)
{
    const MarkdownDocument document = parsed(manyLines(10'000, [](int line) {
        QString text;
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("$x_{%1}$ ").arg(line * 10 + i);
        return text + (line % 8 == 7 ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    }));
    // Fonts and the math font are read once per process, before measuring.
    renderWithin(parsed(QStringLiteral("$x$ a\n")), PageBudget::maxBytes);
    if (!resetPeak()) {
        std::fputs("cannot reset the peak resident size\n", stderr);
        _exit(1);
    }
    const qint64 before = statusKilobytes("VmRSS:");
    const auto output = renderWithin(document, 4 * 1024 * 1024);
    const qint64 grown = (statusKilobytes("VmHWM:") - before) * 1024;
    const Parts parts = partsOf(*output.text);
    if (parts.notices != 1 || parts.richAttachments == 0) {
        std::fprintf(stderr, "%d notices, %d paragraphs with formulas\n", parts.notices, parts.richAttachments);
        _exit(1);
    }
    if (before < 0 || grown >= allowed) {
        std::fprintf(stderr, "grew by %lld bytes, allowed %lld\n", (long long)grown, (long long)allowed);
        _exit(1);
    }
    _exit(0);
}

}  // namespace

TEST(PageBudget, APageOfManyFormulasStaysUnderItsPeakInAChildProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // AddressSanitizer would hold freed memory back for a while, and count it.
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    EXPECT_EXIT(renderFormulasAndExit(48 * 1024 * 1024), testing::ExitedWithCode(0), "");
    if (sanitizer.isNull())
        qunsetenv("ASAN_OPTIONS");
    else
        qputenv("ASAN_OPTIONS", sanitizer);
}
