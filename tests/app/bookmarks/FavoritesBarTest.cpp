// The favorites bar as a widget on a real bookmark store and browser model:
// its measures, which entries fit, drops before and after links and into
// folders, renaming, deleting, its menus, and opening here or in new tabs.

#include "Verrin/app/bookmarks/FavoriteButton.h"
#include "Verrin/app/bookmarks/FavoriteLabel.h"
#include "Verrin/app/bookmarks/FavoritesBar.h"
#include "Verrin/app/bookmarks/FavoritesBarAccessory.h"
#include "Verrin/app/toolbar/AddressDrag.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/history/BookmarkStore.h"
#include "base/Settings.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/history/TreeText.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/CaseNames.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace verrin {
namespace {

using test::tree;
using test::treeText;

// What fits on the bar is worked out from these widths, so the sums are pinned here and not only
// seen in a drawn bar. Text is measured with the bar's own font, which differs between machines;
// that is why the title widths are compared with a measurement and not with fixed numbers.
TEST(FavoriteLabels, Measures)
{
    const QString docs = u"Documentation"_qs;
    const qreal drawn = QFontMetricsF(barFont()).horizontalAdvance(docs);
    // At least the drawn advance and less than one point more. For whole points that means
    // rounding up: an advance of 90.3 gives 91, and 90 stays 90. A smaller width would leave too
    // little room for the last letter.
    EXPECT_GE(titleWidth(docs), drawn);
    EXPECT_LT(titleWidth(docs), drawn + 1);
    // Three hundred wide letters go far past the limit, so the limit itself comes back.
    EXPECT_EQ(titleWidth(QString(300, u'W')), favoritesBar::maxTitleWidth);
    EXPECT_EQ(titleWidth(QString()), 0);
    // A link and a folder of the same title, so the difference of their widths is just what a
    // folder adds. With a title 30 points wide the link takes 16 + 4 + 30 + 12 = 62 and the folder
    // 75.
    const BookmarkList entries = tree(u"Docs=http://a.test/ Docs[]"_qs);
    EXPECT_EQ(itemWidth(entries[0]), 16 + 4 + titleWidth(u"Docs"_qs) + 12);
    EXPECT_EQ(itemWidth(entries[1]) - itemWidth(entries[0]), 13);
    // Pressed wins over hovered: the first two rows give the same opacity whether the pointer is
    // over the button or not.
    for (const auto& [pressed, hovered, opacity] :
        std::vector<std::tuple<bool, bool, qreal>>{{true, true, 0.16}, {true, false, 0.16}, {false, true, 0.08}, {false, false, 0}})
        EXPECT_EQ(FavoriteButton::backgroundOpacity(pressed, hovered), opacity);
}

TEST(FavoriteLabels, EntriesThatFit)
{
    // The overflow menu takes its 26 points only when something is left out. At 149 there are 123
    // left for entries, enough for two of 50. At 76 exactly 50 are left, so one fits, and at 75
    // only 49, so none does. A single entry too wide for the bar gives 0, not a cut button.
    const struct {
        QList<int> widths;
        int available;
        qsizetype shown;
    } cases[] = {
        {{50, 50, 50}, 150, 3},  // exactly the width: all, no overflow menu
        {{50, 50, 50}, 149, 2},  // one point less: the overflow menu takes 26
        {{50, 50, 50}, 76, 1},
        {{50, 50, 50}, 75, 0},   // not even one beside the overflow menu
        {{}, 0, 0},
        {{200}, 100, 0},
    };
    for (const auto& example : cases)
        EXPECT_EQ(visibleFavoriteCount(example.widths, example.available), example.shown) << example.available;
}

TEST(FavoriteLabels, Letters)
{
    for (const auto& [name, letter] : std::vector<std::pair<QString, QString>>{{u"www.example.test"_qs, u"E"_qs},
             {u"WWW.example.test"_qs, u"W"_qs}, {u"élan.test"_qs, u"É"_qs}, {u"www."_qs, QString()}, {QString(), QString()},
             {u"e\u0301cole.test"_qs, u"E\u0301"_qs}})
        EXPECT_EQ(monogramLetter(name), letter) << name.toStdString();
}

// The table of icons is shared by the whole process, so its count on entry depends on which tests
// ran before. The test first brings it to a known state and only then counts.
TEST(FavoriteLabels, FileIconsAreKeptUpToABound)
{
    // A new number for each address means that each call asks for an icon the table does not hold
    // yet.
    int serial = 0;
    const auto next = [&] { return *URL::parse(u"file:///tmp/favorite-%1.md"_qs.arg(++serial)); };
    // Fill until the table empties itself, whatever it held before.
    int before = 0;
    // Each pass adds one address, so the count grows until the pass in which the table is emptied;
    // that pass ends with a smaller count and stops the loop.
    do {
        before = fileIconCount();
        fileIcon(next());
    } while (fileIconCount() > before);
    // One and not zero: the table is emptied before the new icon is stored, so the icon that
    // caused it is kept.
    ASSERT_EQ(fileIconCount(), 1);
    for (int i = 0; i < maxFileIcons; ++i)
        fileIcon(next());
    // The table passes the bound by one before it is emptied, as the count is 1 to begin with and
    // maxFileIcons more are added. The next new address is the one that empties it.
    EXPECT_EQ(fileIconCount(), maxFileIcons + 1);
    const URL kept = *URL::parse(u"file:///tmp/favorite-1.md");
    fileIcon(next());
    EXPECT_EQ(fileIconCount(), 1);
    // An address used at the start adds an entry again, which shows that the emptying dropped it.
    // Had it been kept, the count would stay at 1.
    fileIcon(kept);
    EXPECT_EQ(fileIconCount(), 2);
}

// Makes a drag's data in two formats: a plain list with all the addresses, and a list of address
// and title pairs, each on its own line. An address with a null title is only in the first, which
// lets a test see how the bar names a link when the drag carries no title.
std::unique_ptr<QMimeData> dropOf(const QList<std::pair<const char*, const char*>>& addresses)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QString titled;
    for (const auto& [address, title] : addresses) {
        urls.append(QUrl(QString::fromUtf8(address)));
        if (title)
            titled += QString::fromUtf8(address) + u'\n' + QString::fromUtf8(title) + u'\n';
    }
    data->setUrls(urls);
    // The size is in bytes, and a UTF-16 unit has two, hence the doubling. The byte array copies
    // the text, so the data outlives `titled`.
    data->setData(u"text/x-moz-url"_qs, QByteArray(reinterpret_cast<const char*>(titled.utf16()), titled.size() * 2));
    return data;
}

// Sends the enter and drop events straight to `target`, with `at` in that widget's own
// coordinates; no real pointer is involved. The drop follows only an accepted enter, as in a real
// drag. A failed assertion here leaves this function only, and the calling test goes on to its own
// checks.
void drop(QWidget& target, const QMimeData& data, QPoint at)
{
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &dropped);
}

struct BarRig {
    test::BrowserRig browser;
    test::TempFolder folder;
    BookmarkStore bookmarks{folder.file(u"bookmarks.opml"_qs)};
    std::unique_ptr<BrowserModel> model;
    // What the bar asked to open in new tabs, in order. The flag is true when the page shown now
    // stays in front and false when the new tab comes to the front.
    QList<std::pair<URL, bool>> newTabs;
    // The bar's window, with a field to click away to.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as its child, so nothing here deletes it.
    FavoritesBar* bar = nullptr;

    // `favorites` is the whole tree in the short text form: "*F[...]" is the folder whose entries
    // the bar shows, "Name=address" is a link and "Name[...]" a folder. Checks use EXPECT and not
    // ASSERT, because an ASSERT cannot return from a constructor.
    explicit BarRig(const char* favorites, const char* page = "http://a.test/page.md")
    {
        browser.plainA.setRoutes({{"GET", "/page.md", std::nullopt, test::textAnswer("# The Page"), {}},
            {"GET", "/other.md", std::nullopt, test::textAnswer("# Other"), {}}});
        BrowserServices services = browser.services();
        model = std::make_unique<BrowserModel>(test::address(QString::fromUtf8(page)), BrowserModel::Defer::everything, services);
        // The host is set before the model starts, so it is in place when the first load begins.
        model->setHost(&browser.host);
        model->start(std::nullopt);
        // Tests use the title of the loaded page, for example when they add it to the favorites,
        // so the load must be over before the bar is used.
        EXPECT_TRUE(test::waitForLoad(*model));
        bookmarks.setItems(tree(QString::fromUtf8(favorites)));
        bookmarks.saveBookmarks();
        bar = new FavoritesBar(*model, bookmarks, nullptr, *browser.settings,
            [this](const URL& address, bool staysInFront) { newTabs.append({address, staysInFront}); }, window.get());
        // Wide enough to leave empty space after the few entries the tests use; drops at x 990
        // count on it.
        bar->setGeometry(0, 0, 1000, favoritesBar::height);
        auto* elsewhere = new QLineEdit(window.get());
        elsewhere->setObjectName(u"elsewhere"_qs);
        elsewhere->setGeometry(0, 40, 200, 24);
        window->resize(1000, 80);
        window->show();
        window->activateWindow();
        // Key presses and focus changes need an active window. Without the wait, leaving the
        // rename field by focus might go unnoticed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The window takes the bar with it while the model, the store and the settings that the bar
    // was given still exist.
    ~BarRig() { window.reset(); }

    // As a plain string, so that a failure prints it.
    std::string favorites() const { return treeText(bookmarks.favorites()).toStdString(); }
    // The bar after the changes of this turn.
    QList<FavoriteButton*> buttons()
    {
        // Runs what is already queued; a change to the store or the size may reach the row of
        // buttons only then.
        QCoreApplication::processEvents();
        return bar->shownButtons();
    }
    QStringList shownTitles()
    {
        QStringList titles;
        for (FavoriteButton* button : buttons())
            titles.append(button->bookmark().title);
        return titles;
    }
};

TEST(FavoritesBar, ShowsWhatFitsAndTheRestInTheOverflowMenu)
{
    BarRig rig("*F[Alpha=http://a.test/1 Beta=http://a.test/2 Gamma=http://a.test/3 Sub[X=http://x.test/]]");
    EXPECT_EQ(rig.shownTitles(), (QStringList{u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs, u"Sub"_qs}));
    EXPECT_TRUE(rig.bar->overflowButton()->isHidden());
    // Buttons stand in order, 2 points apart, from the inset.
    const QList<FavoriteButton*> buttons = rig.buttons();
    EXPECT_EQ(buttons[0]->x(), favoritesBar::inset);
    EXPECT_EQ(buttons[1]->x(), buttons[0]->x() + buttons[0]->width() + favoritesBar::spacing);

    // One spacing is counted per button, the last one included. Four buttons of 60 points with 2
    // between them give 4 * 62 = 248, and with both insets that is the narrowest bar that still
    // shows all four.
    int widths = 0;
    for (FavoriteButton* button : buttons)
        widths += button->width() + favoritesBar::spacing;
    rig.bar->resize(2 * favoritesBar::inset + widths, favoritesBar::height);
    EXPECT_EQ(rig.buttons().size(), 4);
    EXPECT_TRUE(rig.bar->overflowButton()->isHidden());
    rig.bar->resize(2 * favoritesBar::inset + widths - 1, favoritesBar::height);
    // How many remain depends on the font, since the overflow menu takes room as well, so the test
    // asks only for fewer than four.
    EXPECT_LT(rig.buttons().size(), 4);
    EXPECT_FALSE(rig.bar->overflowButton()->isHidden());
    EXPECT_EQ(rig.bar->overflowButton()->toolTip(), u"More Favorites"_qs);

    // A rename field counts 174 points and may push others out.
    rig.bar->resize(2 * favoritesBar::inset + widths, favoritesBar::height);
    rig.bar->startRenaming(buttons[0]->bookmark().id);
    ASSERT_TRUE(rig.bar->renameField());
    EXPECT_EQ(rig.bar->renameField()->width(), favoritesBar::renameFieldWidth);
    EXPECT_EQ(rig.bar->renameField()->placeholderText(), u"Name"_qs);
}

TEST(FavoritesBar, DropsLandBeforeOrAfterALinkAndKeepTheirOrder)
{
    BarRig rig("*F[A=http://a.test/a B=http://b.test/b]");
    // Three addresses on the empty part of the bar: appended in order,
    // titled by the drag, or by the host without one.
    const auto three = dropOf({{"http://c.test/c", "Carried"}, {"https://www.d.test/d", nullptr}, {"mailto:x@e.test", nullptr}});
    // Two of the three addresses arrive: a mailto address is no favorite and is passed over
    // without spoiling the rest of the drop.
    drop(*rig.bar, *three, QPoint(990, 14));
    EXPECT_EQ(rig.favorites(), "A=http://a.test/a B=http://b.test/b Carried=http://c.test/c www.d.test=https://www.d.test/d");

    // On the left half of B: before it; on its right half: after it.
    FavoriteButton* b = rig.buttons()[1];
    const auto before = dropOf({{"http://e.test/", "E"}, {"http://f.test/", "F"}});
    // Exactly the middle still counts as the left half, and one point further, as in the drop on A
    // below, as the right. On a button 62 points wide, x 31 lands before it and x 32 after it.
    drop(*b, *before, QPoint(itemWidth(b->bookmark()) / 2, 10));
    EXPECT_EQ(rig.favorites(), "A=http://a.test/a E=http://e.test/ F=http://f.test/ B=http://b.test/b Carried=http://c.test/c www.d.test=https://www.d.test/d");
    FavoriteButton* a = rig.buttons()[0];
    // A favorite dragged along the bar (what its drag carries) moves and
    // keeps its title.
    const auto moved = addressMimeData(*URL::parse(u"http://b.test/b"), u"New title"_qs);
    // B is already a favorite, so it is taken from its old place behind F and put after A, not
    // added a second time, and the title in the drag is ignored.
    drop(*a, *moved, QPoint(itemWidth(a->bookmark()) / 2 + 1, 10));
    EXPECT_EQ(rig.favorites(), "A=http://a.test/a B=http://b.test/b E=http://e.test/ F=http://f.test/ Carried=http://c.test/c www.d.test=https://www.d.test/d");
    // The window's own address without a title takes the window's title.
    const auto own = dropOf({{"http://a.test/page.md", nullptr}});
    drop(*rig.bar, *own, QPoint(990, 14));
    EXPECT_EQ(rig.bookmarks.favorites().back().title, u"The Page"_qs);
}

TEST(FavoritesBar, DropsOnAFolderGoInside)
{
    BarRig rig("*F[A=http://a.test/a Sub[X=http://x.test/]]");
    FavoriteButton* folder = rig.buttons()[1];
    ASSERT_TRUE(folder->bookmark().isFolder());
    // The three addresses are three cases. The first is a favorite beside the folder and moves in
    // with its title, the second is new, and the third is in the folder already and stays as X,
    // not "Again". The point lies near the button's left edge: a folder does not treat it as a
    // drop before itself.
    drop(*folder, *dropOf({{"http://a.test/a", nullptr}, {"http://n.test/", "N"}, {"http://x.test/", "Again"}}), QPoint(5, 5));
    // A direct favorite moves into the folder; what it holds is not added twice.
    EXPECT_EQ(rig.favorites(), "Sub[X=http://x.test/ A=http://a.test/a N=http://n.test/]");
    // A drop without an address is refused.
    QMimeData words;
    words.setText(u"just words"_qs);
    // Sent by hand because `drop` asserts that the enter is accepted.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.bar, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// One way of ending a rename: `typed` replaces the name in the field, `finish` ends the editing,
// and `after` is the text of all favorites expected then.
struct RenameCase {
    const char* name;
    const char* typed;
    std::function<void(QLineEdit&)> finish;
    const char* after;
};

class Renaming : public testing::TestWithParam<RenameCase> {};

TEST_P(Renaming, EndsAsTheUserSays)
{
    BarRig rig("*F[Old=http://a.test/ Other=http://b.test/]");
    // Renaming starts from the entry's menu, as it does for a user, so this also checks that the
    // menu leads to the field.
    QList<QAction*> actions = rig.bar->entryMenuActions(rig.buttons()[0]->bookmark(), rig.bar);
    const auto edit = std::find_if(actions.begin(), actions.end(), [](QAction* action) { return action->text() == u"Edit Name"; });
    ASSERT_NE(edit, actions.end());
    (*edit)->trigger();
    QLineEdit* field = rig.bar->renameField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), u"Old"_qs);
    // Replaces the whole old name at once, blanks around the new one included, so trimming is left
    // to the bar.
    field->setText(QString::fromUtf8(GetParam().typed));
    GetParam().finish(*field);
    // Lets the end of the rename finish before the bar is read. `field` may be gone afterwards and
    // is not used again.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.favorites(), GetParam().after);
    EXPECT_FALSE(rig.bar->renameField());
    // Both entries must be buttons again, whichever way the rename ended.
    EXPECT_EQ(rig.buttons().size(), 2);
}

// Return and a click elsewhere keep what was typed, Escape drops it. A name of blanks only counts
// as empty after trimming and so keeps the old one even on Return. The click is a focus change to
// the field that the rig names "elsewhere".
INSTANTIATE_TEST_SUITE_P(FavoritesBar, Renaming,
    testing::Values(
        RenameCase{"ReturnKeepsTheNewName", "  New  ", [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Return); },
            "New=http://a.test/ Other=http://b.test/"},
        RenameCase{"EscapeKeepsTheOldName", "New", [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Escape); },
            "Old=http://a.test/ Other=http://b.test/"},
        RenameCase{"ClickingElsewhereKeepsTheNewName", "New",
            [](QLineEdit& field) { field.window()->findChild<QLineEdit*>(u"elsewhere"_qs)->setFocus(Qt::MouseFocusReason); },
            "New=http://a.test/ Other=http://b.test/"},
        RenameCase{"ABlankNameKeepsTheOldOne", "   ", [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Return); },
            "Old=http://a.test/ Other=http://b.test/"}),
    test::ByCaseName());

// Compares the whole text, and the first match wins. Gives null when no action has this text.
QAction* actionNamed(const QList<QAction*>& actions, const char16_t* text)
{
    for (QAction* action : actions)
        if (action->text() == QStringView(text))
            return action;
    return nullptr;
}

TEST(FavoritesBar, EntryMenusOpenRenameAndDelete)
{
    BarRig rig("*F[A=http://a.test/other.md Sub[X=http://x.test/ Deep[Y=http://y.test/]]] Kept=http://k.test/");
    // Copies, so that both entries can still be used after the store and the buttons change.
    const Bookmark link = rig.buttons()[0]->bookmark();
    const Bookmark folder = rig.buttons()[1]->bookmark();
    QStringList linkItems;
    for (QAction* action : rig.bar->entryMenuActions(link, rig.bar))
        linkItems.append(action->isSeparator() ? u"-"_qs : action->text());
    // Separators are listed as "-", so their place is checked along with the order of the items.
    EXPECT_EQ(linkItems, (QStringList{u"Open"_qs, u"Open in New Tab"_qs, u"-"_qs, u"Edit Name"_qs, u"Delete"_qs}));
    QStringList folderItems;
    for (QAction* action : rig.bar->entryMenuActions(folder, rig.bar))
        folderItems.append(action->text());
    EXPECT_EQ(folderItems, (QStringList{u"Edit Name"_qs, u"Delete"_qs}));

    // "Open in New Tab" brings the tab to the front.
    actionNamed(rig.bar->entryMenuActions(link, rig.bar), u"Open in New Tab")->trigger();
    ASSERT_EQ(rig.newTabs.size(), 1);
    EXPECT_EQ(rig.newTabs[0], std::pair(*link.url, false));
    actionNamed(rig.bar->entryMenuActions(link, rig.bar), u"Open")->trigger();
    EXPECT_TRUE(test::waitForLoad(*rig.model));
    EXPECT_EQ(rig.model->url(), *link.url);

    // A folder goes with all it holds, without asking.
    actionNamed(rig.bar->entryMenuActions(folder, rig.bar), u"Delete")->trigger();
    // Compares the whole tree and not only the favorites: the nested folder is gone too, while the
    // link beside it and the bookmark outside the favorites remain.
    EXPECT_EQ(treeText(rig.bookmarks.items()), u"*F[A=http://a.test/other.md] Kept=http://k.test/"_qs);
    EXPECT_EQ(rig.buttons().size(), 1);
}

TEST(FavoritesBar, ClicksOpenHereOrInNewTabs)
{
    BarRig rig("*F[A=http://a.test/other.md M=mailto:someone@a.test]");
    const QList<FavoriteButton*> buttons = rig.buttons();
    EXPECT_EQ(buttons[0]->toolTip(), u"a.test/other.md"_qs);
    // Ctrl leaves the present page in front, and Shift with it brings the new tab forward; the
    // flags true and false below stand for these.
    QTest::mouseClick(buttons[0], Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseClick(buttons[0], Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    // Another scheme never opens as a tab.
    QTest::mouseClick(buttons[1], Qt::LeftButton, Qt::ControlModifier);
    const URL a = *URL::parse(u"http://a.test/other.md");
    // Exactly two entries: the Ctrl click on the mailto link added none.
    EXPECT_EQ(rig.newTabs, (QList<std::pair<URL, bool>>{{a, true}, {a, false}}));
    EXPECT_EQ(rig.model->url(), *URL::parse(u"http://a.test/page.md"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_TRUE(test::waitForLoad(*rig.model));
    EXPECT_EQ(rig.model->url(), a);
    // The plain click opened its link in the model and asked for no new tab.
    EXPECT_EQ(rig.newTabs.size(), 2);
}

TEST(FavoritesBar, TheBarsOwnMenu)
{
    {
        // On the home page the menu has no item for adding the page. The block ends this rig, with
        // its window, before the second one is shown.
        BarRig rig("*F[]", "about:home");
        QStringList items;
        for (QAction* action : rig.bar->barMenuActions(rig.bar))
            items.append(action->text());
        EXPECT_EQ(items, QStringList{u"Hide Favorites Bar"_qs});
    }
    BarRig rig("*F[]");
    QAction* add = actionNamed(rig.bar->barMenuActions(rig.bar), u"Add This Page to Favorites");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isEnabled());
    add->trigger();
    EXPECT_EQ(rig.favorites(), "The Page=http://a.test/page.md");
    EXPECT_EQ(rig.bookmarks.favorites()[0].title, u"The Page"_qs);
    // The actions are asked for again, as the state has changed: the page is a favorite now and
    // cannot be added twice.
    EXPECT_FALSE(actionNamed(rig.bar->barMenuActions(rig.bar), u"Add This Page to Favorites")->isEnabled());
    actionNamed(rig.bar->barMenuActions(rig.bar), u"Hide Favorites Bar")->trigger();
    EXPECT_EQ(rig.browser.settings->value(u"favoritesBar"_qs).toString(), u"hidden"_qs);
}

// "hidden" and "shown" decide by themselves. With no value or an unknown one, the bar shows just
// when there are favorites.
TEST(FavoritesBarAccessory, FollowsTheSettingAndTheFavorites)
{
    BarRig rig("*F[]");
    Settings& settings = *rig.browser.settings;
    FavoritesBarAccessory accessory(*rig.model, rig.bookmarks, nullptr, settings, {});
    const struct {
        const char* setting;
        const char* favorites;
        bool shown;
    } cases[] = {
        {"", "*F[]", false},
        {"", "*F[A=http://a.test/]", true},
        {"something", "*F[A=http://a.test/]", true},
        {"hidden", "*F[A=http://a.test/]", false},
        {"shown", "*F[]", true},
        {"", "*F[]", false},
    };
    // One accessory goes through all rows in order, so each row also tests the change from the one
    // before; the last shows that "shown" leaves nothing behind. No events are processed in
    // between, so the accessory must follow at once.
    for (const auto& example : cases) {
        settings.setValue(u"favoritesBar"_qs, QString::fromUtf8(example.setting));
        rig.bookmarks.setItems(tree(QString::fromUtf8(example.favorites)));
        EXPECT_EQ(!accessory.isHidden(), example.shown) << example.setting << " " << example.favorites;
    }
    // An opaque bar colour with its content in the bar's scheme.
    const Theme::Bar dark{{0.1, 0.1, 0.1, 1}, true};
    // The flag marks the bar as dark, so the button text must come out light, above the middle of
    // the 0 to 255 lightness scale.
    accessory.setBarColor(dark);
    EXPECT_TRUE(accessory.autoFillBackground());
    EXPECT_EQ(accessory.palette().color(QPalette::Window).alphaF(), 1.0);
    EXPECT_GT(accessory.palette().color(QPalette::ButtonText).lightness(), 128);
    // Without a colour the bar stops filling its own background.
    accessory.setBarColor(std::nullopt);
    EXPECT_FALSE(accessory.autoFillBackground());
}

}  // namespace
}  // namespace verrin
