/*
 * Checks what the status bar shows for a given browser state: times, failures, hovered links, the
 * chip for a marked page, the zoom button and the language menu. The functions under test take
 * plain values and return plain values, so no window is opened and nothing is loaded. Most tests
 * start from pageWithFragment() and change one state step by step, so an expectation depends on
 * the changes above it, and moving a block changes its meaning. Where texts depend on a language,
 * the locale is passed in.
 */
#include "Verrin/app/window/StatusBarContent.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

using namespace std::chrono_literals;
using Kind = BrowserState::Access::Kind;

using verrin::test::address;

// Fixed locales, so the expected texts do not depend on the settings of the machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

// A loaded page with neither times, languages, hovered link nor selected words; the tests add what
// they need. Its fragment matters in MarkChip, where pages are compared without it.
BrowserState pageWithFragment()
{
    BrowserState state;
    state.url = address("https://example.org/page.md#part");
    state.page = LoadedPage{};
    state.page->url = state.url;
    state.phase = BrowserState::Phase::loaded();
    return state;
}

TEST(StatusBarContent, MillisecondsText)
{
    // Holds its locale by reference, which is fine for the constants above, as they outlive the
    // cases.
    struct Case {
        std::chrono::nanoseconds duration;
        const QLocale& locale;
        const char* text;
    };
    // Below 10 ms there are two fraction digits, from 10 ms on none: 3,141,590 ns is 3.14159 ms
    // and gives "3.14", while 123.6 ms gives "124". The limit is tested on the unrounded value, so
    // 9.996 ms becomes "10.00" but exactly 10 ms becomes "10". Separators follow the locale:
    // 1234.567 ms is "1,235" or "1.235".
    const std::vector<Case> cases = {
        {3'141'590ns, english, "3.14"},
        {123'600'000ns, english, "124"},
        // Below 10 before rounding, so two fraction digits.
        {9'996'000ns, english, "10.00"},
        {10'000'000ns, english, "10"},
        {0ns, english, "0.00"},
        {1'234'567'000ns, english, "1,235"},
        {3'141'590ns, german, "3,14"},
        {1'234'567'000ns, german, "1.235"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(millisecondsText(test.duration, test.locale), QString::fromUtf8(test.text)) << test.text;
}

TEST(StatusBarContent, StatusItemCases)
{
    using ItemKind = StatusItem::Kind;
    BrowserState state = pageWithFragment();
    state.parseTime = 3'141'590ns;
    // With a parse time but no load time yet, the second text says that images are still loading,
    // and there is no help text.
    EXPECT_EQ(statusItem(state, english),
        (StatusItem{ItemKind::timings, QStringLiteral("parsed in 3.14 ms"), QStringLiteral("loading images…"), {}}));

    state.loadTime = 123'600'000ns;
    EXPECT_EQ(statusItem(state, english),
        (StatusItem{ItemKind::timings, QStringLiteral("parsed in 3.14 ms"), QStringLiteral("loaded in 124 ms"),
            QStringLiteral("From the click to the first screen shown, with its images")}));

    // Both times are still set here: a failed phase takes precedence over them.
    state.phase = BrowserState::Phase::failed(QStringLiteral("HTTP 500"));
    EXPECT_EQ(statusItem(state, english), (StatusItem{ItemKind::failure, QStringLiteral("HTTP 500"), {}, {}}));
    // A message in Markdown, as the unavailable page shows it, without its marks.
    state.phase = BrowserState::Phase::failed(
        QStringLiteral("This resource is served as `audio/ogg` and no Markdown version was found."));
    EXPECT_EQ(statusItem(state, english).text,
        QStringLiteral("This resource is served as audio/ogg and no Markdown version was found."));

    // A hovered link replaces the failure.
    state.hoveredLink = address("https://xn--bcher-kva.example/a");
    // The host is shown in its Unicode form, not as the xn-- form in the address.
    EXPECT_EQ(statusItem(state, english),
        (StatusItem{ItemKind::link, QStringLiteral("https://bücher.example/a"), {}, {}}));

    // The home page shows nothing even in a loaded state, and neither does a state without any
    // page.
    BrowserState home = pageWithFragment();
    home.url = address("about:home");
    EXPECT_EQ(statusItem(home, english).kind, ItemKind::none);
    EXPECT_EQ(statusItem(BrowserState{}, english).kind, ItemKind::none);
}

TEST(StatusBarContent, MarkChip)
{
    const MarkedPage mark{address("https://other.test/birds.md#crows"), QStringLiteral("Birds")};
    BrowserState state = pageWithFragment();
    state.access = {Kind::granted, std::nullopt};
    // Access is granted but no words are selected, so the chip only names the mark and tells what
    // to do.
    EXPECT_FALSE(markCanLink(state, mark));
    EXPECT_EQ(markChipContent(state, mark),
        (MarkChipContent{false, QStringLiteral("Marked: “Birds”"), Icon::marked,
            QStringLiteral("Select words on this page to link them to it (Ctrl+Alt+K)")}));

    state.hasWordsSelected = true;
    EXPECT_EQ(markChipContent(state, mark),
        (MarkChipContent{true, QStringLiteral("Link Here to “Birds”"), Icon::link,
            QStringLiteral("The selected words become a link to “Birds” (Ctrl+Alt+K)")}));

    // The marked page itself, up to the fragment, cannot link to itself.
    const MarkedPage here{address("https://example.org/page.md#other"), QStringLiteral("Here")};
    // The addresses differ only in their fragments, #part and #other, so they count as one page.
    // Words are selected and access is granted, so nothing else stands in the way.
    EXPECT_FALSE(markCanLink(state, here));

    // The words are still selected; without access the help asks for an editable page first.
    state.access = {Kind::none, std::nullopt};
    EXPECT_EQ(markChipContent(state, mark).help,
        QStringLiteral("Open a page you may edit, then select words to link them to it"));

    // No page counts as another page than the mark's.
    BrowserState empty;
    empty.access = {Kind::granted, QStringLiteral("ada")};
    empty.hasWordsSelected = true;
    // `here` was refused above for its own page; with no address in the state, there is nothing it
    // could be equal to.
    EXPECT_TRUE(markCanLink(empty, here));
}

TEST(StatusBarContent, ZoomButton)
{
    // No title at the actual size, where there is nothing to reset. 1.125 is exact in binary, so
    // 112.5 is a true half and goes up to 113. Values that no integer could hold are bounded:
    // 1e300 stops at 1000000000, and a NaN counts as 0.
    const std::vector<std::pair<double, std::optional<QString>>> cases = {
        {1.0, std::nullopt},
        {0.9, QStringLiteral("90 %")},
        {1.25, QStringLiteral("125 %")},
        // Halves go away from zero.
        {1.125, QStringLiteral("113 %")},
        {1e300, QStringLiteral("1000000000 %")},
        {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("0 %")},
    };
    for (const auto& [zoom, title] : cases)
        EXPECT_EQ(zoomButtonTitle(zoom), title) << zoom;
    EXPECT_EQ(zoomButtonHelp(), QStringLiteral("Actual size (Ctrl+0)"));
}

LanguageVariant variant(const char* language, const char* url)
{
    return {QString::fromUtf8(language), address(url)};
}

TEST(StatusBarContent, LanguageMenu)
{
    using MenuKind = LanguageMenuContent::Kind;
    BrowserState state = pageWithFragment();
    state.page->contentLanguage = QStringLiteral("en");
    state.page->languages = {variant("en", "https://example.org/en")};
    // The page's own language is the only one, so there is nothing to choose: a plain label
    // without help or items.
    EXPECT_EQ(languageMenuContent(state, english), (LanguageMenuContent{MenuKind::label, QStringLiteral("English"), {}, {}}));

    // With its own language unknown, the page cannot name itself in the title, and no variant is
    // left out of the items.
    state.page->contentLanguage.reset();
    state.page->languages.append(variant("de", "https://example.org/de"));
    EXPECT_EQ(languageMenuContent(state, english),
        (LanguageMenuContent{MenuKind::menu, QStringLiteral("Languages"),
            QStringLiteral("This page exists in other languages"),
            {{QStringLiteral("English"), address("https://example.org/en")},
                {QStringLiteral("German"), address("https://example.org/de")}}}));

    // Now German is the page's own language: it becomes the title and drops out of the items,
    // leaving English alone. Names are written in the locale's language.
    state.page->contentLanguage = QStringLiteral("de");
    const auto inGerman = languageMenuContent(state, german);
    EXPECT_EQ(inGerman.title, QStringLiteral("Deutsch"));
    // An ASSERT, since items[0] below would be out of range on an empty list.
    ASSERT_EQ(inGerman.items.size(), 1u);
    EXPECT_EQ(inGerman.items[0].name, QStringLiteral("Englisch"));

    // A hovered link hides the menu, though the languages are still there.
    state.hoveredLink = address("https://a.test/");
    EXPECT_EQ(languageMenuContent(state, english).kind, MenuKind::none);
    state.hoveredLink.reset();
    state.page->contentLanguage.reset();
    state.page->languages.clear();
    // Without a hovered link the menu is still absent, now because the page names no language at
    // all.
    EXPECT_EQ(languageMenuContent(state, english).kind, MenuKind::none);
}

TEST(StatusBarContent, LanguageNames)
{
    EXPECT_EQ(languageName(QStringLiteral("fr"), english), QStringLiteral("French"));
    // The region follows in brackets, translated like the language.
    EXPECT_EQ(languageName(QStringLiteral("pt-BR"), english), QStringLiteral("Portuguese (Brazil)"));
    // Capitalized as a name standing alone, though French writes it in lower case in a sentence.
    const QLocale french(QLocale::French, QLocale::France);
    EXPECT_EQ(languageName(QStringLiteral("en"), french), QStringLiteral("Anglais"));
    EXPECT_EQ(languageName(QStringLiteral("pt-BR"), french), QStringLiteral("Portugais (Brésil)"));
    // A tag that names no known language, or is no tag at all, comes back unchanged instead of as
    // an empty name.
    EXPECT_EQ(languageName(QStringLiteral("qqq"), english), QStringLiteral("qqq"));
    EXPECT_EQ(languageName(QStringLiteral("not a tag!"), english), QStringLiteral("not a tag!"));
}

}  // namespace
}  // namespace verrin
