// Reading a site's table of contents from loopback sites: includes, calendar
// folders, loops, other origins, statuses and the bounds of a file and of a
// whole site.

#include "tests/site/SiteRig.h"

#include "tests/support/AsyncTest.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

using namespace test;
using Site = SiteTOCs::Site;

// Checks a site read that starts at the root OPML file and goes down through the files it
// includes. Each case that reads builds a fresh rig, sets the routes and only then calls readSite,
// since the read fetches its files from those routes. It then looks at the returned site and, in
// some cases, at the paths that were requested. A root file that answers busy or breaks off gives
// no site at all; a failed include or a passed whole-site bound gives a site marked incomplete.
TEST(SiteTOCsRead, AFileWithIncludesAndCalendarFolders)
{
    SiteRig rig;
    // The second include is relative, so ../docs/ climbs out of /.well-known/ and lands on
    // /docs/.well-known/toc.opml. The two includes spell their type in different case, which must
    // not matter, and the mailto outline must leave no entry.
    rig.plainA.setRoutes({
        route("/.well-known/toc.opml",
            opmlAnswer(opml(R"(<outline text="About" url="/about.md"/>
                <outline text="Guide" url="/guide/"><outline text="Start" url="/guide/start.md#top"/></outline>
                <outline type="Include" text="The Blog" url="/blog/toc.opml"/>
                <outline type="include" url="../docs/.well-known/toc.opml"/>
                <outline text="Mail" url="mailto:me@a.test"/>)",
                "Site Contents"))),
        route("/blog/toc.opml",
            opmlAnswer(opml(R"(<outline text="Welcome" url="/blog/welcome.md"/>
                <outline type="calendarYear" name="abc" text="2024">
                  <outline type="calendarmonth" name="3" url="/blog/2024/03/">
                    <outline type="calendarday" name="12" text="Late" url="/blog/2024/03/late.md">
                      <outline text="Inside a day" url="/blog/inside.md"/>
                    </outline>
                    <outline type="calendarday" name="2" url="/blog/2024/03/early.md"/>
                  </outline>
                  <outline type="calendarmonth" name="13"><outline type="calendarday" name="1" url="/blog/nomonth.md"/></outline>
                </outline>
                <outline text="Colophon" url="/blog/colophon.md"/>)"))),
        route("/docs/.well-known/toc.opml",
            opmlAnswer(opml(R"(<outline text="Docs" url="/docs/"/>)", "Documentation"))),
    });
    const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml");
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->complete);
    // Asserted rather than expected, because the lines below index all three collections.
    ASSERT_EQ(site->collections.size(), 3u);
    // Longest scope first; the two of equal length in reading order.
    EXPECT_EQ(site->collections[0]->scope(), u"http://a.test/blog/"_qs);
    // The /blog/ and /docs/ scopes are both 19 characters long, so only the order of the includes
    // puts the blog first. The .well-known folder that holds the docs file is not part of its
    // scope.
    EXPECT_EQ(site->collections[1]->scope(), u"http://a.test/docs/"_qs);
    EXPECT_EQ(site->collections[2]->scope(), u"http://a.test/"_qs);

    const TOCCollection& root = *site->collections[2];
    EXPECT_EQ(root.title(), u"Site Contents"_qs);
    EXPECT_FALSE(root.isCalendar());
    // Nested outlines are flattened, a parent before its children. An entry keeps its fragment
    // here, although its page key further down does not.
    EXPECT_EQ(entryURLs(root),
        (QStringList{u"http://a.test/about.md"_qs, u"http://a.test/guide/"_qs, u"http://a.test/guide/start.md#top"_qs}));
    EXPECT_EQ(site->collections[1]->title(), u"Documentation"_qs);

    const TOCCollection& blog = *site->collections[0];
    // The name comes from the text of the including outline. The docs include has no text, and
    // that collection is named by its own file.
    EXPECT_EQ(blog.title(), u"The Blog"_qs);
    ASSERT_TRUE(blog.isCalendar());
    using Entry = TOCCollection::Entry;
    // The year folder's name, abc, is no number, so its text 2024 gives the year. A page nested in
    // a day keeps the year and month but not the day. Month 13 is out of range and leaves the
    // month empty, while the page below it still gets year 2024 and day 1. An entry without text
    // is named by the last part of its path, such as 03 for the month folder.
    const std::vector<Entry> expected{
        {address("http://a.test/blog/welcome.md"), u"Welcome"_qs, std::nullopt, std::nullopt, std::nullopt},
        {address("http://a.test/blog/2024/03/"), u"03"_qs, 2024, 3, std::nullopt},
        {address("http://a.test/blog/2024/03/late.md"), u"Late"_qs, 2024, 3, 12},
        {address("http://a.test/blog/inside.md"), u"Inside a day"_qs, 2024, 3, std::nullopt},
        {address("http://a.test/blog/2024/03/early.md"), u"early.md"_qs, 2024, 3, 2},
        {address("http://a.test/blog/nomonth.md"), u"nomonth.md"_qs, 2024, std::nullopt, 1},
        {address("http://a.test/blog/colophon.md"), u"Colophon"_qs, std::nullopt, std::nullopt, std::nullopt},
    };
    ASSERT_EQ(blog.entries().size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        const Entry& entry = blog.entries()[index];
        EXPECT_EQ(entry.url, expected[index].url);
        EXPECT_EQ(entry.year, expected[index].year);
        EXPECT_EQ(entry.month, expected[index].month);
        EXPECT_EQ(entry.day, expected[index].day);
        EXPECT_EQ(entry.text, expected[index].text);
    }
    // The undated pages in document order, then the days by date; the
    // month page and the page inside a day are in neither run.
    EXPECT_EQ(blog.order(), (std::vector<int>{0, 6, 5, 4, 2}));
    // This is a position in order(), not an entry index: entries 0 and 6 fill positions 0 and 1,
    // so the days begin at 2. Entry 5 has no month and sorts before March; then the 2nd comes
    // before the 12th, though the file lists them the other way round.
    EXPECT_EQ(blog.daysStart(), 2);
    EXPECT_FALSE(blog.position(1));
    EXPECT_FALSE(blog.position(3));

    // Each page key is claimed by the first collection to list it, a folder
    // also under its "index.md".
    EXPECT_EQ(site->places.value(u"http://a.test/guide/index.md"_qs).collection.get(), &root);
    // The key drops #top, so the page is found by its address alone. The index counts within the
    // entries of the collection that claimed it.
    EXPECT_EQ(site->places.value(u"http://a.test/guide/start.md"_qs).index, 2);
    EXPECT_EQ(site->places.value(u"http://a.test/blog/colophon.md"_qs).index, 6);

    const QList<HttpRequest> asked = rig.plainA.requests();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(SiteRig::paths(rig.plainA), (QList<QByteArray>{"/.well-known/toc.opml", "/blog/toc.opml",
                                              "/docs/.well-known/toc.opml"}));
    // The q values rank OPML first, as a missing q counts as 1, then XML at 0.9 and anything else
    // at 0.1.
    EXPECT_EQ(asked.front().header("Accept"), "text/x-opml, text/xml;q=0.9, */*;q=0.1");
    EXPECT_EQ(asked.front().header("User-Agent"), userAgent);
    EXPECT_FALSE(asked.front().header("Cookie"));
}

// Files a and b include each other, so a read that fetched a file again each time it was named
// would never end.
TEST(SiteTOCsRead, IncludeLoopsAreReadOnceAndCount)
{
    SiteRig rig;
    QByteArray many;
    // One part more than the limit of sixteen. All of them get routes below, so a part that is not
    // requested was left out by the limit and not for want of an answer.
    for (int number = 1; number <= 17; ++number)
        many += "<outline type=\"include\" url=\"/part" + QByteArray::number(number) + ".opml\"/>";
    QList<Route> routes{
        route("/.well-known/toc.opml",
            opmlAnswer(opml(R"(<outline type="include" url="/.well-known/toc.opml"/>
                <outline type="include" url="/a.opml"/>)"))),
        route("/a.opml", opmlAnswer(opml(R"(<outline url="/a.md"/><outline type="include" url="/b.opml"/>)"))),
        route("/b.opml", opmlAnswer(opml(R"(<outline url="/b.md"/><outline type="include" url="/a.opml"/>)"
                                         + many))),
    };
    for (int number = 1; number <= 17; ++number)
        routes.append(route("/part" + QByteArray::number(number) + ".opml",
            opmlAnswer(opml("<outline url=\"/p" + QByteArray::number(number) + ".md\"/>"))));
    rig.plainA.setRoutes(routes);
    const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml");
    ASSERT_TRUE(site);
    // Root, a, b; the includes of the root itself and of a again count
    // towards the sixteen, so 12 parts are read and the rest ignored.
    QList<QByteArray> expected{"/.well-known/toc.opml", "/a.opml", "/b.opml"};
    // The root's include of itself is the first, a the second, b the third and a again the fourth,
    // which leaves 16 - 4 = 12 for the parts.
    for (int number = 1; number <= 12; ++number)
        expected.append("/part" + QByteArray::number(number) + ".opml");
    EXPECT_EQ(SiteRig::paths(rig.plainA), expected);
    // Includes past the limit are dropped without marking the read incomplete, unlike entries past
    // the whole site's bound.
    EXPECT_TRUE(site->complete);
    // The root lists no page of its own.
    EXPECT_EQ(site->collections.size(), 14u);
}

// An origin is scheme, host and port together. The first three includes differ from the site in
// host, scheme and port in turn, and none of them may be fetched.
TEST(SiteTOCsRead, IncludesAndRedirectsStayOnTheSiteOrigin)
{
    SiteRig rig;
    rig.plainA.setRoutes({
        route("/.well-known/toc.opml",
            opmlAnswer(opml(R"(<outline url="/home.md"/>
                <outline type="include" url="http://b.test/toc.opml"/>
                <outline type="include" url="https://a.test/secure.opml"/>
                <outline type="include" url="http://a.test:8080/port.opml"/>
                <outline type="include" url="/sub/toc.opml"/>
                <outline type="include" url="/moved.opml"/>
                <outline type="include" url="/away.opml"/>)"))),
        route("/sub/toc.opml", opmlAnswer(opml(R"(<outline url="/sub/page.md"/>)"))),
        route("/moved.opml", redirectTo("/sub/moved.opml", 301)),
        route("/sub/moved.opml", opmlAnswer(opml(R"(<outline url="/sub/moved.md"/>)"))),
        route("/away.opml", redirectTo("http://b.test/toc.opml", 301)),
    });
    // There is an answer ready here, so following the include or the redirect would show both as a
    // request and as a listed page.
    rig.plainB.setRoutes({route("/toc.opml", opmlAnswer(opml(R"(<outline url="http://b.test/stolen.md"/>)")))});
    const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml");
    ASSERT_TRUE(site);
    // An include on another origin is skipped, not failed, so the read still counts as complete.
    EXPECT_TRUE(site->complete);
    EXPECT_TRUE(rig.plainB.requests().isEmpty());
    EXPECT_TRUE(rig.secureA.requests().isEmpty());
    // /away.opml is listed because it lies on the site itself; only its redirect leads elsewhere,
    // and the read stops there. /moved.opml is followed by its target, as that redirect stays on
    // the origin.
    EXPECT_EQ(SiteRig::paths(rig.plainA), (QList<QByteArray>{"/.well-known/toc.opml", "/sub/toc.opml",
                                              "/moved.opml", "/sub/moved.opml", "/away.opml"}));
    ASSERT_EQ(site->collections.size(), 3u);
    EXPECT_TRUE(site->places.contains(u"http://a.test/sub/moved.md"_qs));
    EXPECT_FALSE(site->places.contains(u"http://b.test/stolen.md"_qs));
}

// A 404, 410 or 204, or a file past its bound, settles that there are no contents to show: the
// site comes back complete and without collections. A 429, a 503 or a body that breaks off settles
// nothing, so no site comes back.
TEST(SiteTOCsRead, StatusesAndFileSizes)
{
    struct Case {
        const char* name;
        int status;
        qint64 bodySize;
        BodyMode mode;
        // None: the read failed; otherwise whether the file gave a collection.
        std::optional<bool> collection;
    };
    const QByteArray entry = R"(<outline url="/page.md"/>)";
    const qint64 smallest = opml(entry).size();
    // The two rows past the bound differ in what is known beforehand: a chunked body declares no
    // total length, so the excess can be noticed only as the bytes arrive.
    const Case cases[] = {
        {"found", 200, 0, BodyMode::whole, true},
        {"missing", 404, 0, BodyMode::whole, false},
        {"gone", 410, 0, BodyMode::whole, false},
        {"no content", 204, 0, BodyMode::whole, false},
        {"too many requests", 429, 0, BodyMode::whole, std::nullopt},
        {"unavailable", 503, 0, BodyMode::whole, std::nullopt},
        {"exactly the bound", 200, SiteTOCs::maxFileBytes, BodyMode::whole, true},
        {"declared past the bound", 200, SiteTOCs::maxFileBytes + 1, BodyMode::whole, false},
        {"chunked past the bound", 200, SiteTOCs::maxFileBytes + 1, BodyMode::chunked, false},
        {"cut off", 200, 0, BodyMode::cutOff, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SiteRig rig;
        QByteArray body = opml(entry);
        // The comment marks take 4 + 3 = 7 bytes, so smallest + 7 + the run of x comes to exactly
        // bodySize. The padding stands before the entry, so at the exact bound the entry is found
        // only by reading almost to the end.
        if (test.bodySize > 0)
            body = opml("<!--" + QByteArray(test.bodySize - smallest - 7, 'x') + "-->" + entry);
        ASSERT_TRUE(test.bodySize == 0 || body.size() == test.bodySize);
        Answer answer = opmlAnswer(body, test.status);
        answer.mode = test.mode;
        answer.pieceSize = 1 << 20;
        rig.plainA.setRoutes({route("/.well-known/toc.opml", answer)});
        const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml");
        // Compares presence alone: an expected false is still a value and means a site without
        // collections, not a failed read.
        ASSERT_EQ(site.has_value(), test.collection.has_value());
        if (site) {
            EXPECT_TRUE(site->complete);
            EXPECT_EQ(site->collections.size(), *test.collection ? 1u : 0u);
        }
    }
}

// A busy include costs only its own pages, and complete turns false to tell of the gap. The same
// 503 on the root file would give no site at all.
TEST(SiteTOCsRead, AFailedIncludeLeavesTheReadIncomplete)
{
    SiteRig rig;
    rig.plainA.setRoutes({
        route("/.well-known/toc.opml",
            opmlAnswer(opml(R"(<outline url="/a.md"/><outline type="include" url="/busy.opml"/>
                <outline type="include" url="/none.opml"/><outline type="include" url="/broken.opml"/>)"))),
        route("/busy.opml", opmlAnswer(opml(R"(<outline url="/b.md"/>)"), 503)),
        // Cut off by an XML error: the outlines before it count.
        route("/broken.opml", opmlAnswer(R"(<opml><body><outline url="/c.md"/><outline url="/d.md"/><outline)")),
    });
    const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml");
    ASSERT_TRUE(site);
    EXPECT_FALSE(site->complete);
    // These are the root and the broken file. The busy answer carries an outline for b.md, but a
    // body under a 503 is not taken as contents.
    ASSERT_EQ(site->collections.size(), 2u);
    EXPECT_TRUE(site->places.contains(u"http://a.test/d.md"_qs));
    EXPECT_FALSE(site->places.contains(u"http://a.test/b.md"_qs));
}

// Outlines of `count` entries under `folder`, written without spaces.
QByteArray entries(const QByteArray& folder, int count)
{
    QByteArray outlines;
    // An outline with a one-letter folder and a two-digit number takes 25 bytes, so 40 for each
    // leaves room. A longer folder name would only make the array grow.
    outlines.reserve(count * 40);
    for (int number = 0; number < count; ++number)
        outlines += "<outline url=\"/" + folder + "/" + QByteArray::number(number) + ".md\"/>";
    return outlines;
}

// Sums over every collection, because the site's bound counts entries across files and not within
// one.
qsizetype entryCount(const Site& site)
{
    qsizetype count = 0;
    for (const TOCCollectionHandle& collection : site.collections)
        count += qsizetype(collection->entries().size());
    return count;
}

// The edges of the whole site's bounds are read at small bounds; these are
// the bounds a read takes unless told otherwise.
TEST(SiteTOCsRead, TheSiteBoundsAreTheNamedOnes)
{
    EXPECT_EQ(SiteTOCs::SiteBounds{}.entries, SiteTOCs::maxSiteEntries);
    EXPECT_EQ(SiteTOCs::SiteBounds{}.bytes, SiteTOCs::maxSiteBytes);
    // The figures are written out as well, so a changed constant fails here until the test is
    // changed with it.
    EXPECT_EQ(SiteTOCs::maxSiteEntries, 200'000);
    EXPECT_EQ(SiteTOCs::maxSiteBytes, 32 * 1024 * 1024);
}

TEST(SiteTOCsRead, TheSiteBoundOnEntriesAtItsEdge)
{
    // Three files fill the site exactly (the root's two includes are no
    // entries); one entry more in the last file passes the bound.
    constexpr SiteTOCs::SiteBounds bounds{.entries = 40};
    // With 20 to a full file, the three hold 18 + 20 + 2 = 40 entries, or 41 with the extra one.
    // Only the entry bound is set above, so the bound on bytes keeps its default and cannot end
    // the read first.
    constexpr int full = int(bounds.entries / 2);
    for (const bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore);
        SiteRig rig;
        const QByteArray root = R"(<outline type="include" url="/b.opml"/><outline type="include" url="/c.opml"/>)"
            + entries("a", full - 2);
        rig.plainA.setRoutes({
            route("/.well-known/toc.opml", opmlAnswer(opml(root))),
            route("/b.opml", opmlAnswer(opml(entries("b", full)))),
            route("/c.opml", opmlAnswer(opml(entries("c", oneMore ? 3 : 2)))),
        });
        const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml", bounds);
        ASSERT_TRUE(site);
        EXPECT_EQ(site->complete, !oneMore);
        // The total is 40 in both passes: the entry past the bound is dropped, the rest are kept,
        // and complete alone tells the two apart.
        EXPECT_EQ(entryCount(*site), bounds.entries);
    }
}

TEST(SiteTOCsRead, TheSiteBoundOnTextAtItsEdge)
{
    // Four files that fill the bound exactly; a fifth byte-sized file passes it.
    constexpr SiteTOCs::SiteBounds bounds{.bytes = 4 * 4096};
    const qint64 fileSize = bounds.bytes / 4;
    // Brings a file to exactly 4096 bytes: bare is its size with the 7 bytes of comment marks, and
    // the run of x fills the rest. The outlines must be short enough to leave room for it.
    const auto padded = [&](const QByteArray& outlines) {
        const qint64 bare = opml(outlines).size() + 7;
        return opml("<!--" + QByteArray(fileSize - bare, 'x') + "-->" + outlines);
    };
    for (const bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore);
        SiteRig rig;
        QByteArray includes;
        for (const char* file : {"/1.opml", "/2.opml", "/3.opml"})
            includes += "<outline type=\"include\" url=\"" + QByteArray(file) + "\"/>";
        // Included last, after the four padded files have used up all 4 * 4096 = 16,384 bytes, so
        // even a small file goes over.
        if (oneMore)
            includes += R"(<outline type="include" url="/4.opml"/>)";
        const QByteArray root = padded(R"(<outline url="/0.md"/>)" + includes);
        // The root grows with the extra include and its padding must shrink to match, or the files
        // would no longer meet the bound exactly.
        ASSERT_EQ(root.size(), fileSize);
        rig.plainA.setRoutes({
            route("/.well-known/toc.opml", opmlAnswer(root)),
            route("/1.opml", opmlAnswer(padded(R"(<outline url="/1.md"/>)"))),
            route("/2.opml", opmlAnswer(padded(R"(<outline url="/2.md"/>)"))),
            route("/3.opml", opmlAnswer(padded(R"(<outline url="/3.md"/>)"))),
            route("/4.opml", opmlAnswer(opml(R"(<outline url="/4.md"/>)"))),
        });
        const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml", bounds);
        ASSERT_TRUE(site);
        EXPECT_EQ(site->complete, !oneMore);
        // Pages 0 to 3 are there in both passes; the file past the bound adds nothing.
        EXPECT_EQ(entryCount(*site), 4);
    }
}

TEST(SiteTOCsRead, TheSiteBoundOnLevelsCountsThroughIncludes)
{
    // An include at level `depth` puts the included file's outlines one below it.
    const auto nested = [](int depth, const QByteArray& inner) {
        // Wraps from the inside out, so the label 0 ends up on the innermost outline. The wrappers
        // take levels 0 to depth - 1, which puts inner at level depth.
        QByteArray text = inner;
        for (int level = 0; level < depth; ++level)
            text = "<outline text=\"" + QByteArray::number(level) + "\">" + text + "</outline>";
        return text;
    };
    for (const bool tooDeep : {false, true}) {
        SCOPED_TRACE(tooDeep);
        SiteRig rig;
        // The include is at level 61, which puts top.md at 62, deep.md at 63 and, in the second
        // pass, deeper.md at 64, one past the deepest.
        const int includeLevel = SiteTOCs::maxLevels - 3;
        const QByteArray inner = tooDeep ? R"(<outline url="/deep.md"><outline url="/deeper.md"/></outline>)"
                                         : R"(<outline url="/deep.md"/>)";
        rig.plainA.setRoutes({
            route("/.well-known/toc.opml",
                opmlAnswer(opml(nested(includeLevel, R"(<outline type="include" url="/inner.opml"/>)")))),
            route("/inner.opml", opmlAnswer(opml(R"(<outline url="/top.md">)" + inner + "</outline>"))),
        });
        const std::optional<Site> site = rig.readSite("http://a.test/.well-known/toc.opml");
        ASSERT_TRUE(site);
        EXPECT_EQ(site->complete, !tooDeep);
        // Level 63 is the deepest read.
        EXPECT_TRUE(site->places.contains(u"http://a.test/deep.md"_qs));
        EXPECT_FALSE(site->places.contains(u"http://a.test/deeper.md"_qs));
    }
}

}  // namespace
}  // namespace verrin
