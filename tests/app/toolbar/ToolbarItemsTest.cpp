/*
 * Checks the functions that decide what the toolbar shows, without building a widget. Most tests
 * fill a table of cases, derive a BrowserState or an access value from each, and compare the
 * returned visibility, texts, icons or button with literal values. Item states, page buttons and
 * the reading badge start from pageWithStatus(), which the cases then alter. The texts are
 * compared word for word, shortcuts and punctuation included, so a change of wording in the
 * toolbar has to be made here too.
 */
#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

#include <functional>

namespace verrin {
namespace {

using Kind = BrowserState::Access::Kind;

using verrin::test::address;

// A loaded page whose own URL equals the state's, with everything else at its default: no editor,
// no bookmarks, empty history stacks and access that reads as a read-only site. Cases rely on
// these defaults and set only what they are about.
BrowserState pageWithStatus(int status = 200)
{
    BrowserState state;
    state.url = address("https://example.org/page.md");
    state.page = LoadedPage{};
    state.page->url = state.url;
    state.page->status = status;
    return state;
}

// One row of the item table. `setUp` receives a fresh state to alter; being a std::function, it
// takes the lambdas as well as the free functions granted() and editing(). `name` is printed when
// an expectation fails.
struct ItemCase {
    const char* name;
    ToolbarItem item;
    std::function<void(BrowserState&)> setUp;
    bool visible;
    bool enabled;
    QString help;
};

void granted(BrowserState& state)
{
    state.access = {Kind::granted, QStringLiteral("ada")};
}

// The mere presence of an Editor means the page is being edited. A default one stands for an
// unchanged page, for which publish is shown but disabled.
void editing(BrowserState& state)
{
    state.editor = BrowserState::Editor{};
}

// Visibility, enablement and help are independent answers, and all three are compared even for a
// hidden item. Edit, for example, is hidden during editing yet still reports itself enabled with
// its usual help, so callers must look at `visible` separately.
TEST(ToolbarItems, ShownEnabledAndHelp)
{
    const auto none = [](BrowserState&) {};
    // In the three publish cases that spell out an Editor, either the first flag (a new page) or
    // the second (a changed one) is enough to enable the button, while the third (publishing)
    // disables it even when both others are set.
    const std::vector<ItemCase> cases = {
        {"outline with one heading", ToolbarItem::outline, [](BrowserState& s) { s.outlineCount = 1; }, true, false,
            QStringLiteral("The page's headings (Ctrl+Alt+S)")},
        {"outline with two headings", ToolbarItem::outline, [](BrowserState& s) { s.outlineCount = 2; }, true, true,
            QStringLiteral("The page's headings (Ctrl+Alt+S)")},
        {"outline while editing", ToolbarItem::outline,
            [](BrowserState& s) {
                // Five headings would enable the button, since two already do, so it is the editor
                // alone that disables it. It stays visible.
                s.outlineCount = 5;
                editing(s);
            },
            true, false, QStringLiteral("The page's headings (Ctrl+Alt+S)")},
        {"back with an empty list", ToolbarItem::back, none, true, false,
            QStringLiteral("Previous page (Alt+Left) · hold for history")},
        {"forward with a page ahead", ToolbarItem::forward,
            [](BrowserState& s) { s.forwardStack.push_back({address("https://a.test/"), {}, 0, {}}); }, true, true,
            QStringLiteral("Next page (Alt+Right) · hold for history")},
        {"home on the home page", ToolbarItem::home, [](BrowserState& s) { s.isHome = true; }, true, false,
            QStringLiteral("Home (Alt+Home)")},
        {"home elsewhere", ToolbarItem::home, none, true, true, QStringLiteral("Home (Alt+Home)")},
        {"edit while checking", ToolbarItem::edit, [](BrowserState& s) { s.access = {Kind::checking, {}}; }, true,
            false, QStringLiteral("Checking your rights…")},
        {"new page while checking", ToolbarItem::newPage, [](BrowserState& s) { s.access = {Kind::checking, {}}; },
            true, false, QStringLiteral("Checking your rights…")},
        {"edit when granted", ToolbarItem::edit, granted, true, true, QStringLiteral("Edit this page (Ctrl+E)")},
        {"new page when granted", ToolbarItem::newPage, granted, true, true,
            QStringLiteral("Create a new page on this site (Ctrl+Shift+N)")},
        {"edit on a read-only site", ToolbarItem::edit, none, true, false, QStringLiteral("This site is read only.")},
        {"edit hidden while editing", ToolbarItem::edit,
            [](BrowserState& s) {
                // Access is granted first, so that the item would be shown and enabled; what hides
                // it is then the editor and not missing rights.
                granted(s);
                editing(s);
            },
            false, true, QStringLiteral("Edit this page (Ctrl+E)")},
        {"bookmark star without a bookmark tree", ToolbarItem::bookmark, none, true, false,
            QStringLiteral("Add to bookmarks (Ctrl+D)")},
        {"bookmark star on a page", ToolbarItem::bookmark, [](BrowserState& s) { s.hasBookmarks = true; }, true, true,
            QStringLiteral("Add to bookmarks (Ctrl+D)")},
        {"bookmark star on a bookmarked page", ToolbarItem::bookmark,
            [](BrowserState& s) {
                // With a bookmark tree the star is enabled whether or not the page is bookmarked;
                // isBookmarked only turns the help from adding to removing.
                s.hasBookmarks = true;
                s.isBookmarked = true;
            },
            true, true, QStringLiteral("Remove from bookmarks (Ctrl+D)")},
        {"bookmark star on about:home", ToolbarItem::bookmark,
            [](BrowserState& s) {
                // The tree is present, so the address is what disables the star. Only state.url
                // changes, while state.page keeps its web URL, which shows that the item goes by
                // the former.
                s.hasBookmarks = true;
                s.url = address("about:home");
            },
            true, false, QStringLiteral("Add to bookmarks (Ctrl+D)")},
        {"share hidden while editing", ToolbarItem::share, editing, false, true, QStringLiteral("Share")},
        {"share on a web page", ToolbarItem::share, none, true, true, QStringLiteral("Share")},
        {"share on about:home", ToolbarItem::share, [](BrowserState& s) { s.url = address("about:home"); }, true,
            false, QStringLiteral("Share")},
        {"publish hidden while browsing", ToolbarItem::publish, none, false, false,
            QStringLiteral("Send the page to the server (HTTP PUT)")},
        {"publish an unchanged page", ToolbarItem::publish, editing, true, false,
            QStringLiteral("Send the page to the server (HTTP PUT)")},
        {"publish a changed page", ToolbarItem::publish,
            [](BrowserState& s) { s.editor = BrowserState::Editor{false, true, false, true}; }, true, true,
            QStringLiteral("Send the page to the server (HTTP PUT)")},
        {"publish a new page before typing", ToolbarItem::publish,
            [](BrowserState& s) { s.editor = BrowserState::Editor{true, false, false, true}; }, true, true,
            QStringLiteral("Send the page to the server (HTTP PUT)")},
        {"publish while publishing", ToolbarItem::publish,
            [](BrowserState& s) { s.editor = BrowserState::Editor{true, true, true, true}; }, true, false,
            QStringLiteral("Send the page to the server (HTTP PUT)")},
        {"editor mode while editing", ToolbarItem::editorMode, editing, true, true,
            QStringLiteral("Edit the page as it reads, or its Markdown")},
        {"cancel hidden while browsing", ToolbarItem::cancelEdit, none, false, true, QString()},
    };
    for (const ItemCase& test : cases) {
        // Built anew for each case, so nothing an earlier setUp changed carries over.
        BrowserState state = pageWithStatus();
        test.setUp(state);
        const ToolbarItemState item = toolbarItemState(test.item, state);
        EXPECT_EQ(item.visible, test.visible) << test.name;
        // The edit and new-page buttons wait for the editor, like their commands.
        const bool built = test.item == ToolbarItem::edit ? commandBuilt(Command::edit)
            : test.item == ToolbarItem::newPage          ? commandBuilt(Command::newPageOnSite)
                                                         : true;
        // The table holds the answer for a built command. Where commandBuilt() is false, the
        // expected value drops to false whatever the table says, so the test holds in both
        // situations. Visibility and help do not depend on it.
        EXPECT_EQ(item.enabled, test.enabled && built) << test.name;
        // A null QString equals an empty one in Qt, so QString() in the table means that the item
        // has no help text.
        EXPECT_EQ(item.help, test.help) << test.name;
    }
}

// Granted access gives an empty text here because there is nothing to explain; the edit item then
// shows its own help, "Edit this page (Ctrl+E)", as the table above expects.
TEST(ToolbarItems, EditAccessHelp)
{
    const std::vector<std::pair<BrowserState::Access, QString>> cases = {
        {{Kind::denied, QStringLiteral("ada")}, QStringLiteral("Your account may not edit this page.")},
        {{Kind::granted, std::nullopt}, QString()},
        {{Kind::checking, std::nullopt}, QStringLiteral("Checking your rights…")},
        {{Kind::none, std::nullopt}, QStringLiteral("This site is read only.")},
        {{Kind::signInAvailable, std::nullopt}, QStringLiteral("Sign in to edit this site.")},
    };
    for (const auto& [access, help] : cases)
        EXPECT_EQ(editAccessHelp(access), help);
}

// The button needs both the right status and the right access: 401 offers sign-in only where
// signing in is possible, and 404 offers creation only where editing is already granted. A 404
// with sign-in merely available offers nothing.
TEST(ToolbarItems, PageButton)
{
    struct Case {
        int status;
        Kind access;
        PageButton button;
    };
    const std::vector<Case> cases = {
        {401, Kind::signInAvailable, PageButton::signInToView},
        {401, Kind::none, PageButton::none},
        {404, Kind::granted, PageButton::createThisPage},
        {404, Kind::denied, PageButton::none},
        {404, Kind::signInAvailable, PageButton::none},
        {200, Kind::granted, PageButton::none},
    };
    for (const Case& test : cases) {
        BrowserState state = pageWithStatus(test.status);
        state.access.kind = test.access;
        EXPECT_EQ(pageButton(state), test.button) << test.status;
    }
    // A default state has no page and so no status to judge, which must give no button.
    EXPECT_EQ(pageButton(BrowserState{}), PageButton::none);
    EXPECT_EQ(pageButtonTitle(PageButton::signInToView), QStringLiteral("Sign In to View"));
    EXPECT_EQ(pageButtonTitle(PageButton::createThisPage), QStringLiteral("Create This Page"));
}

// The stack grows at its end, so the menu reads it backwards: item i is page 30 - i and lies i + 1
// steps away. Item 2 is therefore page 28 at 3 steps, and the last item, 19, is page 11 at 20
// steps. Pages 1 to 10 are left out.
TEST(ToolbarItems, HistoryMenuHoldsTheNearestTwenty)
{
    QList<BrowserState::HistoryEntry> stack;
    // The byte array made by toUtf8() lives until the end of the whole push_back statement, so the
    // pointer from constData() outlasts the call to address().
    for (int number = 1; number <= 30; ++number)
        stack.push_back({address(QStringLiteral("https://a.test/%1").arg(number).toUtf8().constData()),
            QStringLiteral("Page %1").arg(number), 0, {}});
    const auto items = historyMenuItems(stack);
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items[0], (HistoryMenuItem{QStringLiteral("Page 30"), QStringLiteral("a.test/30"), 1}));
    EXPECT_EQ(items[2], (HistoryMenuItem{QStringLiteral("Page 28"), QStringLiteral("a.test/28"), 3}));
    EXPECT_EQ(items[19].steps, 20);
    EXPECT_TRUE(historyMenuItems({}).empty());
}

// For http and https the scheme is dropped, even in capitals, and a punycode host is shown in its
// own letters; the path, a lone slash and the query stay. A file address has no host to show and
// is kept whole.
TEST(ToolbarItems, ShortAddress)
{
    EXPECT_EQ(shortAddress(address("https://xn--bcher-kva.example/a?b")), QStringLiteral("bücher.example/a?b"));
    EXPECT_EQ(shortAddress(address("HTTP://a.test/")), QStringLiteral("a.test/"));
    EXPECT_EQ(shortAddress(address("file:///home/me/a.md")), QStringLiteral("file:///home/me/a.md"));
}

TEST(ToolbarItems, AccessBadge)
{
    using Control = AccessBadgeContent::Control;
    const QString site = QStringLiteral("notes.test");
    struct Case {
        BrowserState::Access access;
        bool forReading;
        AccessBadgeContent content;
    };
    // The account name goes into the title when it is known, and the last field is the sign-out
    // entry. Granted access without an account has no such entry, since pages can be editable
    // without signing in, whereas denied access offers it even when the name is unknown.
    const std::vector<Case> cases = {
        {{Kind::checking, {}}, false,
            {Control::progress, {}, Icon::readOnly, Tint::standard, QStringLiteral("Looking for an editing API…"), {}}},
        {{Kind::none, {}}, false,
            {Control::label, QStringLiteral("Read Only"), Icon::readOnly, Tint::secondary,
                QStringLiteral("notes.test offers no editing (no OAuth discovery, no PUT allowed)."), {}}},
        {{Kind::signInAvailable, {}}, false,
            {Control::signInButton, QStringLiteral("Sign In to Edit"), Icon::signIn, Tint::orange,
                QStringLiteral("notes.test accepts edits through OAuth. Sign in to get write access."), {}}},
        {{Kind::signInAvailable, {}}, true,
            {Control::signInButton, QStringLiteral("Sign In to View"), Icon::signIn, Tint::orange,
                QStringLiteral("This page on notes.test is private. Sign in to read it."), {}}},
        {{Kind::denied, {}}, false,
            {Control::menu, QStringLiteral("Signed in · read only"), Icon::editDenied, Tint::red,
                QStringLiteral("You are signed in to notes.test but may not edit this page."),
                QStringLiteral("Sign Out of notes.test")}},
        {{Kind::denied, QStringLiteral("ada")}, false,
            {Control::menu, QStringLiteral("ada · read only"), Icon::editDenied, Tint::red,
                QStringLiteral("You are signed in to notes.test but may not edit this page."),
                QStringLiteral("Sign Out of notes.test")}},
        {{Kind::granted, {}}, false,
            {Control::menu, QStringLiteral("Editable"), Icon::editable, Tint::green,
                QStringLiteral("You may edit this page."), std::nullopt}},
        {{Kind::granted, QStringLiteral("ada")}, false,
            {Control::menu, QStringLiteral("Editable · ada"), Icon::editable, Tint::green,
                QStringLiteral("You may edit this page."), QStringLiteral("Sign Out of notes.test")}},
    };
    for (const Case& test : cases) {
        // The third argument matters to the two sign-in cases, which have the same access: it
        // swaps "Edit" for "View" in the title and explains that the page is private.
        const AccessBadgeContent content = accessBadgeContent(test.access, site, test.forReading);
        EXPECT_EQ(content, test.content) << content.title.toStdString();
    }
}

// The badge names the site by its host alone, in lower case and with punycode decoded; about:home
// has no host and gives an empty text. Only the 401 page, which cannot be read without signing in,
// counts as a badge for reading.
TEST(ToolbarItems, BadgeOriginAndReading)
{
    EXPECT_EQ(badgeOrigin(address("https://Notes.XN--BCHER-KVA.example/a")), QStringLiteral("notes.bücher.example"));
    EXPECT_EQ(badgeOrigin(address("about:home")), QString());
    EXPECT_TRUE(badgeForReading(pageWithStatus(401)));
    EXPECT_FALSE(badgeForReading(pageWithStatus(404)));
}

// The name of the reader program is optional, and without it the " in …" part disappears from both
// the help and the menu header.
TEST(ToolbarItems, FollowTexts)
{
    PageFeed feed;
    feed.url = address("https://feeds.test/notes.xml");
    feed.title = QStringLiteral("Notes");
    EXPECT_EQ(followHelp(feed, QStringLiteral("Quillet")), QStringLiteral("Follow “Notes” in Quillet"));
    EXPECT_EQ(followHelp(feed, std::nullopt), QStringLiteral("Follow “Notes”"));
    EXPECT_EQ(followMenuHeader(QStringLiteral("Quillet")), QStringLiteral("Follow in Quillet"));
    EXPECT_EQ(followMenuHeader(std::nullopt), QStringLiteral("Follow"));
    // A feed's host is given only when it differs from the page's. Hosts are compared without
    // regard to case, so FEEDS.test counts as the feed's own site and gives nothing.
    EXPECT_EQ(followItemHost(feed, address("https://FEEDS.test/page")), std::nullopt);
    EXPECT_EQ(followItemHost(feed, address("https://notes.test/page")), QStringLiteral("feeds.test"));
}

}  // namespace
}  // namespace verrin
