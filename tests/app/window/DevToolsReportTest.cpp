// What the developer tools report for a window's page: the counts of one
// walk of a document, and the rows present or absent by what loopback
// servers answered.

#include "Verrin/app/common/FileSizeText.h"
#include "Verrin/app/window/DevToolsReport.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "markdown/MarkdownParser.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace verrin {
namespace {

using test::address;

// A fixed locale keeps the expected numbers and sizes the same on every machine; it is passed to
// the report and to the size text it is compared with.
const QLocale english(QLocale::English, QLocale::UnitedStates);

MarkdownDocument parsed(const char* text)
{
    return MarkdownParser::parse(QString::fromUtf8(text), MarkdownParser::Macros::keep);
}

Inlines spans(std::initializer_list<Inline> inlines)
{
    return Inlines(inlines);
}

// Builds a link directly, without the parser, so a test can have trees that Markdown text would
// not give, such as a link inside a link, or a destination that is not a valid address.
Inline link(const char* destination, Inlines children)
{
    return Inline(Inline::Link{QString::fromUtf8(destination), std::nullopt, std::move(children)});
}

// Wraps a single span in the smallest document that the counting walk accepts: one block, a
// paragraph, holding that span.
MarkdownDocument paragraphOf(Inline span)
{
    MarkdownDocument document;
    document.blocks.push_back(Block(Block::Paragraph{spans({std::move(span)})}));
    return document;
}

TEST(DevToolsReport, OneWalkCountsHeadingsTablesLinksAndImages)
{
    struct Case {
        const char* name;
        MarkdownDocument document;
        // In order: headings, tables, links on this site, links elsewhere, images. The table case,
        // {0, 1, 1, 1, 1}, has one table with one link of each kind and an image in its cells.
        DocumentCounts counts;
    };
    // Links nested in a link's text are counted on their own, so that case gives one here and one
    // elsewhere. An image's description adds no links, and code adds nothing at all. A destination
    // that cannot be parsed still counts, as elsewhere.
    const std::vector<Case> cases = {
        {"relative, absolute path, capital host, scheme-relative: this site",
            parsed("[a](other.md) [b](/root.md) [c](https://EXAMPLE.org/x) [d](//example.org/y)"), {0, 0, 4, 0, 0}},
        {"default port written out, http, mailto: elsewhere",
            parsed("[a](https://example.org:443/x) [b](http://example.org/x) [c](mailto:me@example.org)"),
            {0, 0, 0, 3, 0}},
        {"a link inside emphasis and strikethrough", parsed("*[a](x.md)* and ~~**[b](https://b.test/)**~~"),
            {0, 0, 1, 1, 0}},
        {"an image inside link text", parsed("[![pic](p.png)](a.md)"), {0, 0, 1, 0, 1}},
        {"a link written in an image's description", parsed("![see [x](y.md)](p.png)"), {0, 0, 0, 0, 1}},
        {"a link whose text holds another link", paragraphOf(link("a.md", spans({link("https://b.test/", spans({Inline::text(u"b"_qs)}))}))),
            {0, 0, 1, 1, 0}},
        {"a destination that is no address", paragraphOf(link("http://[::1", spans({Inline::text(u"x"_qs)}))),
            {0, 0, 0, 1, 0}},
        {"headings in quotes and list items", parsed("# Top\n\n> ## Quoted\n\n- ### Listed\n"), {3, 0, 0, 0, 0}},
        {"links in table cells", parsed("| [a](x.md) | b |\n|---|---|\n| [c](https://other.org/) | ![i](i.png) |\n"),
            {0, 1, 1, 1, 1}},
        {"code with link syntax", parsed("```\n[a](b.md) ![i](i.png)\n# not a heading\n```\n\n`[c](d.md)`\n"),
            {0, 0, 0, 0, 0}},
    };
    const URL page = address(u"https://example.org/dir/page.md"_qs);
    for (const Case& test : cases)
        EXPECT_EQ(documentCounts(test.document, page), test.counts) << test.name;
}

TEST(DevToolsReport, WordsStatusAndEditingTexts)
{
    // A run of two spaces separates words just once, and a line break within a paragraph separates
    // them too.
    EXPECT_EQ(wordCount(parsed("Two  words\nthird")), 3);
    // Title gives 1, the header cells a b and c give 3, d gives 1, e and f give 2 because a
    // no-break space also separates, and the code block gives 2: 9 in all. The table's rule and
    // the code fences add nothing.
    EXPECT_EQ(wordCount(parsed("# Title\n\n| a b | c |\n|---|---|\n| d | e\u00A0f |\n\n```\nx y\n```\n")), 9);
    EXPECT_EQ(wordCount(MarkdownDocument{}), 0);

    EXPECT_EQ(statusText(200), u"200 OK"_qs);
    EXPECT_EQ(statusText(404), u"404 Not Found"_qs);
    // A letter after a hyphen is capitalised as well, not only one after a space.
    EXPECT_EQ(statusText(203), u"203 Non-Authoritative Information"_qs);
    EXPECT_EQ(statusText(414), u"414 Uri Too Long"_qs) << "every word capitalised, the rest in lower case";

    using Kind = BrowserModel::EditAccess::Kind;
    // A missing account name is treated differently by kind: a refusal shows a question mark in
    // its place, while a grant leaves out the whole "for" part.
    const std::vector<std::pair<BrowserModel::EditAccess, QString>> accesses = {
        {{Kind::denied, u"ann"_qs}, u"refused for ann"_qs},
        {{Kind::denied, std::nullopt}, u"refused for ?"_qs},
        {{Kind::granted, std::nullopt}, u"allowed"_qs},
        {{Kind::granted, u"ann"_qs}, u"allowed for ann"_qs},
        {{Kind::checking, std::nullopt}, u"checking…"_qs},
        {{Kind::none, std::nullopt}, u"read only (no editing API)"_qs},
        {{Kind::signInAvailable, std::nullopt}, u"possible after signing in (OAuth)"_qs},
    };
    for (const auto& [access, text] : accesses)
        EXPECT_EQ(editingText(access), text) << text.toStdString();
}

// Pages on a.test with and without the answer's optional facts.
struct ReportSite {
    test::BrowserRig rig;
    // The front matter feeds the Author, Date and Generator rows, and the body has exactly one
    // heading and one relative link, which the tests count. Being an array in the class, it also
    // gives the expected size, so editing the text needs no change there.
    static constexpr char tagged[] = "---\nauthor: Ann\ndate: 2024-05-01\ngenerator: Quill 2\n---\n# Notes\n\nSee [more](more.md).\n";

    ReportSite()
    {
        test::Answer full = test::textAnswer(tagged);
        // The headers are added to those the answer may already have. Two are awkward on purpose:
        // Allow lists its methods out of order, and accept-ranges is in lower case and comes last,
        // so the report has to sort both methods and names itself.
        full.headers += QList<std::pair<QByteArray, QByteArray>>{{"ETag", "\"t1\""}, {"Allow", "PUT, GET, HEAD"},
            {"Cache-Control", "max-age=60"}, {"Content-Language", "en"},
            {"Last-Modified", "Wed, 01 May 2024 10:00:00 GMT"}, {"X-Beta", "1"}, {"accept-ranges", "bytes"}};
        test::Answer missing = test::textAnswer("# Gone\n");
        missing.status = 404;
        rig.plainA.setRoutes({test::route("/tagged.md", full), test::route("/plain.md", test::textAnswer("# Plain\n")),
            test::route("/moved", test::redirectTo("/plain.md")), test::route("/missing.md", missing)});
    }

    // Opens the page in the given model, waits for it and reads the report. A failure is recorded
    // with EXPECT, since ASSERT cannot be used in a function that returns a value; the empty
    // report then makes the caller's checks fail instead of dereferencing nothing.
    DevToolsReport reportFor(BrowserModel& model, const char* page)
    {
        model.open(address(QString::fromUtf8(page)), std::nullopt, BrowserModel::Arrival::chosen);
        EXPECT_TRUE(test::waitForLoad(model));
        const std::optional<DevToolsReport> report = devToolsReport(model, english);
        EXPECT_TRUE(report) << page;
        return report.value_or(DevToolsReport{});
    }
};

TEST(DevToolsReport, RowsFollowWhatTheServerAnswered)
{
    ReportSite site;
    auto model = site.rig.model(u"about:home"_qs);
    ASSERT_TRUE(test::waitForLoad(*model));
    EXPECT_EQ(devToolsReport(*model, english), std::nullopt) << "the home page shows no report";

    DevToolsReport report = site.reportFor(*model, "http://a.test/tagged.md");
    // The whole list is compared, so a row too many or in another place fails as well.
    // Last-Modified and X-Beta were sent but have no row here; they appear only among the response
    // headers. Allow comes out as GET, HEAD, PUT though the server sent PUT first.
    EXPECT_EQ(report.response.rows,
        (QList<DevToolsRow>{{u"Status"_qs, u"200 OK"_qs}, {u"Content-Type"_qs, u"text/markdown"_qs},
            {u"Size"_qs, fileSizeText(qstrlen(ReportSite::tagged), english)}, {u"Content-Language"_qs, u"en"_qs},
            {u"ETag"_qs, u"\"t1\""_qs}, {u"Cache-Control"_qs, u"max-age=60"_qs}, {u"Allow"_qs, u"GET, HEAD, PUT"_qs},
            {u"History copy"_qs, u"kept"_qs}}));
    // The request rows are what the server received.
    const test::HttpRequest sent = site.rig.plainA.requests().last();
    EXPECT_EQ(report.request.value(u"URL"_qs), u"http://a.test/tagged.md"_qs);
    // Without a redirect the final address equals the requested one, and the row is left out.
    EXPECT_EQ(report.request.value(u"Final URL"_qs), std::nullopt);
    EXPECT_EQ(report.request.value(u"Accept"_qs), QString::fromLatin1(*sent.header("Accept")));
    EXPECT_EQ(report.request.value(u"Accept-Language"_qs), QString::fromLatin1(*sent.header("Accept-Language")));
    EXPECT_EQ(report.request.value(u"User-Agent"_qs), QString::fromLatin1(*sent.header("User-Agent")));
    EXPECT_EQ(report.request.value(u"Authorization"_qs), std::nullopt);
    EXPECT_EQ(report.page.value(u"Headings"_qs), u"1"_qs);
    EXPECT_EQ(report.page.value(u"Links"_qs), u"1 on this site, 0 elsewhere"_qs);
    EXPECT_EQ(report.page.value(u"Author"_qs), u"Ann"_qs);
    EXPECT_EQ(report.page.value(u"Date"_qs), u"2024-05-01"_qs);
    EXPECT_EQ(report.page.value(u"Generator"_qs), u"Quill 2"_qs);
    EXPECT_TRUE(report.page.value(u"Parsed in"_qs)->endsWith(u" ms"));
    EXPECT_EQ(report.page.value(u"Loaded in"_qs), std::nullopt) << "no first screen without a view";
    // Names are compared in lower case because the rows are sorted without regard to case. By
    // plain character codes accept-ranges would come after X-Beta, and the check would fail on a
    // correct list.
    QStringList names;
    for (const DevToolsRow& row : report.responseHeaders.rows)
        names.append(row.label.toLower());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.join(u' ').toStdString();
    // Only the presence of these names is checked, so a server that adds headers of its own does
    // not break the test.
    for (const char* name : {"accept-ranges", "content-type", "etag", "last-modified", "x-beta"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;

    // A stored sign-in shows that a token goes along, never the token.
    site.rig.signIn.sessions.insert(u"http://a.test"_qs, SignInService::Token{u"s3cret-token"_qs});
    // The page is not loaded again: the report is built anew from the same model, and the row
    // follows the sign-in stored for the page's origin at this moment.
    report = *devToolsReport(*model, english);
    EXPECT_EQ(report.request.value(u"Authorization"_qs), u"Bearer •••"_qs);
    // Searching for just the first part of the token also catches a value that shows it shortened.
    for (const DevToolsSection* section : {&report.response, &report.request, &report.page, &report.responseHeaders})
        for (const DevToolsRow& row : section->rows)
            EXPECT_FALSE(row.value.contains(u"s3cret")) << row.label.toStdString();
    site.rig.signIn.sessions.clear();

    // The same model is used again, so this also shows that no row of the tagged page is carried
    // over. Each label is looked for in all three sections, wherever it would belong.
    report = site.reportFor(*model, "http://a.test/plain.md");
    for (const char* label : {"ETag", "Allow", "Cache-Control", "Content-Language", "Final URL", "Author", "Date"})
        for (const DevToolsSection* section : {&report.response, &report.request, &report.page})
            EXPECT_EQ(section->value(QString::fromLatin1(label)), std::nullopt) << label;

    report = site.reportFor(*model, "http://a.test/moved");
    EXPECT_EQ(report.request.value(u"URL"_qs), u"http://a.test/moved"_qs);
    EXPECT_EQ(report.request.value(u"Final URL"_qs), u"http://a.test/plain.md"_qs);

    report = site.reportFor(*model, "http://a.test/missing.md");
    EXPECT_EQ(report.response.value(u"Status"_qs), u"404 Not Found"_qs);
    // An error page is not kept whole in the history, unlike the page answered with 200 above,
    // whose row says kept.
    EXPECT_EQ(report.response.value(u"History copy"_qs), u"address and title only"_qs);
}

TEST(DevToolsReport, OtherLanguagesLeaveOutThePagesOwn)
{
    test::BrowserRig rig;
    auto model = rig.model();
    struct Case {
        QStringList languages;
        std::optional<QString> contentLanguage;
        std::optional<QString> shown;
    };
    // The page's own language is dropped from the list and the others keep their order. When the
    // page does not say its language, all are shown. When nothing is left after dropping it, the
    // row is absent, not empty.
    const std::vector<Case> cases = {
        {{u"en"_qs, u"fr"_qs, u"de"_qs}, u"en"_qs, u"fr, de"_qs},
        {{u"en"_qs, u"fr"_qs, u"de"_qs}, std::nullopt, u"en, fr, de"_qs},
        {{u"en"_qs}, u"en"_qs, std::nullopt},
    };
    for (const Case& test : cases) {
        // The page is filled in by hand and put into the model, so no server is needed and there
        // is no load to wait for.
        LoadedPage page;
        page.url = page.requestedURL = address(u"https://example.org/page.md"_qs);
        page.contentLanguage = test.contentLanguage;
        for (const QString& language : test.languages)
            page.languages.append({language, page.url});
        // A Content-Location equal to the page's address tells the reader nothing new, so it must
        // give no row.
        page.contentLocation = page.url;
        model->setUrl(page.url);
        model->setPage(page);
        const DevToolsReport report = *devToolsReport(*model, english);
        EXPECT_EQ(report.page.value(u"Other languages"_qs), test.shown) << test.languages.join(u' ').toStdString();
        EXPECT_EQ(report.request.value(u"Content-Location"_qs), std::nullopt) << "the same as the final address";
    }
}

}  // namespace
}  // namespace verrin
