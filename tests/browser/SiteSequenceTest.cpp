// Reading trails from lists of links, site sequences from front matter and
// tables of contents, and links to other sites opened through their
// Markdown mirrors, on loopback sites.

#include "Verrin/browser/BrowserModel.h"
#include "markdown/MarkdownParser.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Model = BrowserModel;

// The no-store header tells HTTP caches to keep no copy, so a page that a test opens twice is not
// answered from a cached one. The delay defaults to none.
Route page(QByteArray path, QByteArray body, std::chrono::milliseconds delay = 0ms)
{
    Answer answer = textAnswer(std::move(body));
    answer.delay = delay;
    answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    return route(std::move(path), std::move(answer));
}

// Unlike page(), this names the content type and sends no caching header. It serves what the model
// reads beside the pages: the contents and the site settings.
Route file(QByteArray path, QByteArray body, QByteArray type, std::chrono::milliseconds delay = 0ms)
{
    Answer answer = textAnswer(std::move(body), std::move(type));
    answer.delay = delay;
    return route(std::move(path), std::move(answer));
}

// Runs the whole path from Markdown to trail without a window. pageText is the address that
// relative links are resolved against, and the title is fixed to "Index", which the checks on the
// result rely on. The result is empty when no list on the page holds the followed link.
std::optional<Trail> trailOf(const char* markdown, const char* pageText, const char* followed)
{
    const MarkdownDocument document = MarkdownParser::parse(QString::fromUtf8(markdown), MarkdownParser::Macros::keep);
    return trailFor(document.blocks, address(QString::fromUtf8(pageText)), u"Index"_qs,
        address(QString::fromUtf8(followed)));
}

QStringList texts(const QList<URL>& links)
{
    QStringList list;
    for (const URL& link : links)
        list.append(link.toString());
    return list;
}

TEST(Trails, TheListThatHoldsTheLinkGivesTheTrail)
{
    // page is both the base of the relative links and an address that is itself left out of the
    // trail. index is zero-based and counts in links, after the dropped and repeated entries are
    // gone.
    struct Case {
        const char* name;
        const char* markdown;
        const char* page;
        const char* followed;
        QStringList links;  // empty: no trail
        int index;
    };
    const Case cases[] = {
        {"repeated links and fragments", "- [One](one.md)\n- [Two](two.md#part)\n- [One again](one.md)\n",
            "https://h/index.md", "https://h/two.md#other", {u"https://h/one.md"_qs, u"https://h/two.md"_qs}, 1},
        {"the page itself and mail", "- [Home](index.md#top)\n- [Mail](mailto:a@h)\n- [A](a.md)\n",
            "https://h/index.md", "https://h/a.md", {u"https://h/a.md"_qs}, 0},
        {"files only from a local page", "- [Local](file:///tmp/x.md)\n- [A](https://h/a.md)\n",
            "https://h/index.md", "https://h/a.md", {u"https://h/a.md"_qs}, 0},
        {"a local index", "- [Local](x.md)\n- [Web](https://h/a.md)\n", "file:///notes/index.md",
            "file:///notes/x.md", {u"file:///notes/x.md"_qs, u"https://h/a.md"_qs}, 0},
        {"a list in a quote, a list in a list", "> - [A](a.md)\n>   - [B](b.md)\n> - [C](c.md)\n",
            "https://h/", "https://h/b.md", {u"https://h/a.md"_qs, u"https://h/b.md"_qs, u"https://h/c.md"_qs}, 1},
        {"a table in an item, header first",
            "- item\n\n  | [H](h.md) |\n  |---|\n  | [R](r.md) |\n", "https://h/", "https://h/r.md",
            {u"https://h/h.md"_qs, u"https://h/r.md"_qs}, 1},
        {"emphasis and links in links", "- *[A](a.md)* and **[B](b.md)**\n", "https://h/", "https://h/b.md",
            {u"https://h/a.md"_qs, u"https://h/b.md"_qs}, 1},
        {"the first list wins", "- [A](a.md)\n\ntext\n\n- [B](b.md)\n- [A](a.md)\n", "https://h/", "https://h/a.md",
            {u"https://h/a.md"_qs}, 0},
        {"a link outside every list", "[A](a.md)\n\n- [B](b.md)\n", "https://h/", "https://h/a.md", {}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<Trail> trail = trailOf(test.markdown, test.page, test.followed);
        // A failed assertion leaves the whole test, so the cases after it do not run either. Past
        // this check, a case that expects links surely has a trail to look into.
        ASSERT_EQ(trail.has_value(), !test.links.isEmpty());
        if (!trail)
            continue;
        EXPECT_EQ(texts(trail->links), test.links);
        EXPECT_EQ(trail->index, test.index);
        EXPECT_EQ(trail->from, address(QString::fromUtf8(test.page)));
        EXPECT_EQ(trail->title, u"Index"_qs);
        ASSERT_TRUE(trail->names);
        // Names and links run in parallel: the name at a position belongs to the link at the same
        // position.
        EXPECT_EQ(trail->names->size(), trail->links.size());
    }
    // A name is the link's plain text with its emphasis flattened, so "First *one*" gives "First
    // one". A link without text still gets an entry, an empty one, since leaving it out would
    // shift the names after it to the wrong links.
    EXPECT_EQ(trailOf("- [First *one*](one.md)\n- [](two.md)\n", "https://h/", "https://h/one.md")->names,
        (QStringList{u"First one"_qs, QString()}));
}

// Two trees are tested because blocks and inlines nest separately: in one the list lies under
// 100,000 quotes, in the other a single list item holds a link under 100,000 levels of emphasis. A
// walk that called itself once per level could run out of stack on either.
TEST(Trails, AHostilelyDeepPageIsWalkedWithoutRecursion)
{
    // Block quotes and emphasis nested far beyond the parser's own depths.
    Blocks blocks{Block(Block::List{ListKind::bullet(), true,
        {ListItem{{Block(Block::Paragraph{{Inline(Inline::Link{u"a.md"_qs, std::nullopt, {}})}})}, std::nullopt}}})};
    Inlines inlines{Inline(Inline::Link{u"deep.md"_qs, std::nullopt, {}})};
    // Each round wraps everything built so far in one more layer, so the list and the link that
    // were made first end up innermost.
    for (int level = 0; level < 100'000; ++level) {
        blocks = Blocks{Block(Block::BlockQuote{std::move(blocks)})};
        inlines = Inlines{Inline(Inline::Emphasis{std::move(inlines)})};
    }
    // The inlines are moved into this list, so it has to be built after the loop has finished
    // nesting them.
    Blocks withDeepLink{Block(Block::List{ListKind::bullet(), true,
        {ListItem{{Block(Block::Paragraph{std::move(inlines)})}, std::nullopt}}})};
    EXPECT_TRUE(trailFor(blocks, address(u"https://h/"_qs), u"Index"_qs, address(u"https://h/a.md"_qs)));
    EXPECT_TRUE(trailFor(withDeepLink, address(u"https://h/"_qs), u"Index"_qs, address(u"https://h/deep.md"_qs)));
}

// A window on a loopback site whose site files its models read.
struct SiteScenario : BrowserRig {
    // Declared before window, so it is set up before the constructor makes the model and is
    // destroyed only after the model.
    RigSiteFiles siteFiles{*this};
    std::unique_ptr<Model> window;

    // Waits for the first load, so that a test starts from a settled window. The check is an
    // EXPECT because a constructor cannot use the ASSERT macros, which return from the function.
    explicit SiteScenario(const QString& first)
    {
        window = model(first);
        EXPECT_TRUE(waitForLoad(*window));
    }

    // Takes the step as a member pointer, so that one helper serves both directions. A step at the
    // end of a sequence is allowed: the window then keeps its page, and the caller checks the
    // address to see whether it moved.
    void walk(void (Model::*step)())
    {
        (window.get()->*step)();
        // Nothing to wait for when the step goes nowhere.
        waitUntil([&] { return !window->isLoadPending(); });
        EXPECT_TRUE(waitForLoad(*window));
    }
};

// The links stand at trail positions 0, 1 and 2, and the heading becomes the trail's title.
const QByteArray indexPage = R"(# Field Notes

- [First](/first.md)
- [Second](/second.md)
- [Third](/third.md)
)";

TEST(SiteSequences, NextAndPreviousThroughAReadingTrail)
{
    // The window starts on a blank page because the routes are set only after the scenario, and
    // its first load, are done.
    SiteScenario scenario(u"about:blank"_qs);
    scenario.plainA.setRoutes({page("/index.md", indexPage), page("/first.md", "# First"),
        page("/second.md", "# Second"), page("/third.md", "# Third\n\n- [First](/first.md)\n")});
    Model& window = *scenario.window;
    window.open(address(u"http://a.test/index.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    // The index was opened by address and not through a link in a list, so there is no trail to
    // step through yet.
    EXPECT_FALSE(window.canGoNextInTrail());

    window.openLink(address(u"http://a.test/second.md"_qs));
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_TRUE(window.trail());
    EXPECT_EQ(window.trail()->index, 1);
    EXPECT_EQ(window.trail()->title, u"Field Notes"_qs);
    // The steps come from the trail alone here, so the title shown for the sequence is the trail's
    // own.
    EXPECT_FALSE(window.hasSiteSequence());
    EXPECT_EQ(window.sequenceTitle(), u"Field Notes"_qs);
    EXPECT_TRUE(window.canGoPreviousInTrail());
    EXPECT_TRUE(window.canGoNextInTrail());

    scenario.walk(&Model::goNextInTrail);
    EXPECT_EQ(window.url(), address(u"http://a.test/third.md"_qs));
    EXPECT_EQ(window.trail()->index, 2);
    EXPECT_FALSE(window.canGoNextInTrail());
    // The trail has three links and the window is at index 2, so this step must leave the address
    // as it is.
    scenario.walk(&Model::goNextInTrail);
    EXPECT_EQ(window.url(), address(u"http://a.test/third.md"_qs));

    // The link to the current position does nothing; another goes there.
    const int navigations = window.navigations();
    window.openTrailLink(2);
    EXPECT_EQ(window.navigations(), navigations);
    window.openTrailLink(0);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.url(), address(u"http://a.test/first.md"_qs));
    EXPECT_FALSE(window.canGoPreviousInTrail());
    // Back to the third, and the trail with it.
    window.goBack(1);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.trail()->index, 2);

    // A link outside the trail's lists ends it.
    window.openLink(address(u"http://a.test/elsewhere.md"_qs));
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_FALSE(window.trail());
    EXPECT_FALSE(window.sequenceTitle());
}

TEST(SiteSequences, AFrontMatterSequenceWinsOverATrail)
{
    SiteScenario scenario(u"about:blank"_qs);
    scenario.plainA.setRoutes({page("/index.md", indexPage), page("/first.md", "---\nurlNext: /own-next.md\n---\n# First"),
        page("/own-next.md", "# Own Next")});
    Model& window = *scenario.window;
    window.open(address(u"http://a.test/index.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    window.openLink(address(u"http://a.test/first.md"_qs));
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_TRUE(window.trail());
    // The front matter names only a next page, so the previous one is empty. The trail is still
    // there beneath it, but its next link, /second.md, is not the one used.
    EXPECT_EQ(window.sequence(), (Model::Sequence{std::nullopt, address(u"http://a.test/own-next.md"_qs)}));
    EXPECT_TRUE(window.hasSiteSequence());
    // The sequence's name is the site's, not the trail's.
    EXPECT_EQ(window.sequenceTitle(), u"a.test"_qs);
    EXPECT_FALSE(window.canGoPreviousInTrail());
    scenario.walk(&Model::goNextInTrail);
    EXPECT_EQ(window.url(), address(u"http://a.test/own-next.md"_qs));
    // /own-next.md is not among the index page's links, so the step that follows the front matter
    // also leaves the trail.
    EXPECT_FALSE(window.trail());
}

// The outlines give the pages their places 0, 1 and 2 in document order, and the head's title
// names the sequence.
const QByteArray contents = R"(<?xml version="1.0"?>
<opml version="2.0"><head><title>The Handbook</title></head><body>
  <outline text="Start" url="/start.md"/>
  <outline text="Middle" url="/middle.md"/>
  <outline text="End" url="/end.md"/>
</body></opml>
)";

TEST(SiteSequences, TheTableOfContentsLeadsThroughTheSite)
{
    SiteScenario scenario(u"about:blank"_qs);
    // The contents are held until the page is shown, however slow the machine.
    Route toc = file("/.well-known/toc.opml", contents, "text/x-opml");
    const auto tocGate = std::make_shared<AnswerGate>();
    // The route is copied into the list below, but the copy shares this gate, so opening it from
    // the test releases the answer the server holds.
    toc.answer.gate = tocGate;
    scenario.secureA.setRoutes({
        toc,
        page("/start.md", "# Start"),
        page("/middle.md", "# Middle"),
        page("/end.md", "# End"),
        page("/other.md", "# Other"),
    });
    Model& window = *scenario.window;
    window.open(address(u"https://a.test/start.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    // The place comes once the contents are read.
    EXPECT_FALSE(window.tocPlace());
    tocGate->open();
    ASSERT_TRUE(waitUntil([&] { return window.tocPlace().has_value(); }));
    EXPECT_EQ(window.tocPlace()->index, 0);
    EXPECT_TRUE(window.hasSiteSequence());
    EXPECT_EQ(window.sequenceTitle(), u"The Handbook"_qs);
    EXPECT_FALSE(window.canGoPreviousInTrail());

    // Alt+PgDown's step: each page has its place at once, from what was read.
    scenario.walk(&Model::goNextInTrail);
    EXPECT_EQ(window.url(), address(u"https://a.test/middle.md"_qs));
    EXPECT_EQ(window.tocPlace()->index, 1);
    scenario.walk(&Model::goNextInTrail);
    EXPECT_EQ(window.url(), address(u"https://a.test/end.md"_qs));
    EXPECT_FALSE(window.canGoNextInTrail());
    scenario.walk(&Model::goPreviousInTrail);
    EXPECT_EQ(window.url(), address(u"https://a.test/middle.md"_qs));
    // Four page loads have passed by now: start, middle, end and middle again. One request for the
    // contents must have served them all.
    int tocReads = 0;
    for (const HttpRequest& request : scenario.secureA.requests())
        tocReads += request.path() == "/.well-known/toc.opml" ? 1 : 0;
    EXPECT_EQ(tocReads, 1);

    // The site roots of a page whose place is known have their settings read.
    ASSERT_TRUE(waitUntil([&] {
        for (const HttpRequest& request : scenario.secureA.requests())
            if (request.path() == "/.well-known/praline.json")
                return true;
        return false;
    }));

    // A page not in the contents is covered by them, with no steps.
    window.open(address(u"https://a.test/other.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_TRUE(window.tocPlace());
    // A place without an index means that the contents cover the site but do not list this page.
    // That still counts as a site sequence, only one with nowhere to step to.
    EXPECT_FALSE(window.tocPlace()->index);
    EXPECT_TRUE(window.hasSiteSequence());
    EXPECT_FALSE(window.canGoNextInTrail());
    // A failed page has no place.
    window.open(address(u"https://a.test/missing.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_FALSE(window.tocPlace());
}

TEST(SiteSequences, ALinkToAnotherSiteOpensItsMarkdownMirror)
{
    SiteScenario scenario(u"about:blank"_qs);
    // The settings are answered 200 ms late, so the first link can be clicked while they are still
    // unread.
    scenario.secureA.setRoutes({
        file("/.well-known/toc.opml", contents, "text/x-opml"),
        file("/.well-known/praline.json", R"({"urlMirrorOf": "http://a.test/docs/"})", "application/json", 200ms),
        page("/start.md", "# Start"),
        page("/guide.md", "# The Guide, in Markdown"),
        page("/middle.md", "# Middle"),
    });
    scenario.plainA.setRoutes({page("/docs/other.md", "# Other")});
    Model& window = *scenario.window;
    window.open(address(u"https://a.test/start.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_TRUE(waitUntil([&] { return window.tocPlace().has_value(); }));

    window.openLink(address(u"http://a.test/docs/guide.html"_qs));
    // Waits for the address first, since the window stays on the old page while the mirror is
    // being checked.
    ASSERT_TRUE(waitUntil([&] { return window.url() == address(u"https://a.test/guide.md"_qs); }));
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.document().title(), u"The Guide, in Markdown"_qs);

    // A mirror without the page opens the link itself.
    window.open(address(u"https://a.test/start.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    window.openLink(address(u"http://a.test/docs/other.md"_qs));
    ASSERT_TRUE(waitUntil([&] { return window.url() == address(u"http://a.test/docs/other.md"_qs); }));

    // A second click before the answer cancels the first check.
    window.open(address(u"https://a.test/start.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    window.openLink(address(u"http://a.test/docs/guide.html"_qs));
    window.openLink(address(u"https://a.test/middle.md"_qs));
    ASSERT_TRUE(waitForLoad(window));
    // Gives a check that was not cancelled time to finish; it would then replace the middle page
    // with the guide.
    letTimePass(400ms);
    EXPECT_EQ(window.url(), address(u"https://a.test/middle.md"_qs));
}

}  // namespace
