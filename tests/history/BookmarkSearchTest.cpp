// The word search the address completer asks of the bookmarks, and the
// tree functions the favorites bar and the settings use.

#include "Verrin/history/BookmarkStore.h"

#include "tests/history/TreeText.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::tree;
using test::treeText;

struct SearchCase {
    const char* name;
    const char* text;
    int limit;
    const char* found;  // titles, in order
};

class Search : public testing::TestWithParam<SearchCase> {};

const BookmarkList searched = [] {
    BookmarkList items = tree(
        u"*F[Fav=http://fav.test/commonmark] Docs[Spec=https://spec.commonmark.org/ Deep[Café=http://cafe.test/]] "
        u"Guide=http://guide.test/spec Link=http://link.test/"_qs);
    // A link's children are not searched (they are not kept in the file).
    items.back().children = tree(u"Hidden=http://hidden.test/spec"_qs);
    // Titles of several words.
    items[1].children[0].title = u"CommonMark spec"_qs;
    return items;
}();

TEST_P(Search, FindsLinksHoldingEveryWord)
{
    QStringList titles;
    for (const Bookmark& found : searchBookmarks(searched, QString::fromUtf8(GetParam().text), GetParam().limit))
        titles.append(found.title);
    EXPECT_EQ(titles.join(u", "), QString::fromUtf8(GetParam().found)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(BookmarkStore, Search,
    testing::Values(SearchCase{"TwoWords", "comm spec", 4, "CommonMark spec"},
        // Favorites are candidates, in tree order; the address counts.
        SearchCase{"FavoritesAndAddresses", "commonmark", 4, "Fav, CommonMark spec"},
        SearchCase{"OneWordInTitlesAndAddresses", "spec", 4, "CommonMark spec, Guide"},
        SearchCase{"UpToTheLimit", "spec", 1, "CommonMark spec"},
        SearchCase{"WordsOfTitleAndAddress", "SPEC guide", 4, "Guide"},
        // Diacritics and case are ignored on both sides.
        SearchCase{"WithoutDiacritics", "cafe", 4, "Café"}, SearchCase{"UpperCaseDiacritics", "CAFÉ", 4, "Café"},
        // Only spaces separate words: a tab is part of the word.
        SearchCase{"ATabIsPartOfAWord", "comm\tspec", 4, ""}, SearchCase{"OnlySpaces", "  ", 4, ""},
        SearchCase{"NoWords", "", 4, ""}, SearchCase{"NotInALinksChildren", "hidden", 4, ""},
        SearchCase{"NoneAtLimitZero", "spec", 0, ""}),
    test::ByCaseName());

TEST(BookmarkStore, TheStoreAnswersTheCompletersSearch)
{
    test::TempFolder folder;
    BookmarkStore store(folder.file(u"bookmarks.opml"_qs));
    const BookmarkSearch& search = store;
    const QList<BookmarkSearch::Match> matches = search.searchBookmarks(u"comm spec"_qs, 4);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].title, u"CommonMark spec"_qs);
    EXPECT_EQ(matches[0].url.host, u"raw.githubusercontent.com"_qs);
}

TEST(BookmarkTree, ListFunctions)
{
    const BookmarkList items
        = tree(u"*F[A=http://a.test/ Sub[B=http://b.test/]] X[C=http://c.test/] D=http://d.test/ *G[E=http://e.test/]"_qs);
    QStringList urls;
    for (const URL& url : bookmarkURLs(items))
        urls.append(url.toString());
    EXPECT_EQ(urls.join(u' '),
        u"http://a.test/ http://b.test/ http://c.test/ http://d.test/ http://e.test/"_qs);
    EXPECT_EQ(treeText(unmarkFavorites(items)),
        u"F[A=http://a.test/ Sub[B=http://b.test/]] X[C=http://c.test/] D=http://d.test/ G[E=http://e.test/]"_qs);
    // The first marked folder is the favorites folder.
    EXPECT_EQ(treeText(favoritesOf(items)), u"A=http://a.test/ Sub[B=http://b.test/]"_qs);
    EXPECT_TRUE(isBookmarked(items, *URL::parse(u"http://c.test/")));
    EXPECT_FALSE(isBookmarked(items, *URL::parse(u"http://a.test/")));
    // Not even in a second marked folder.
    EXPECT_FALSE(isBookmarked(items, *URL::parse(u"http://e.test/")));
}

}  // namespace
}  // namespace verrin
