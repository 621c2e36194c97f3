// The Edit menu's Cut, Copy, Paste and Select All in a real window on a
// loopback site: each acts on the widget that has the keyboard focus (the
// page's selection, the address field) and is enabled only where it can act.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"

#include "tests/app/commands/MenuCommands.h"
#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// The registry is built from the browser's services and opens the tab. The struct never deletes
// the tab, so the pointer is to be used only while the registry lives.
struct EditRig {
    test::BrowserRig browser;
    std::unique_ptr<WindowRegistry> registry;
    BrowserTab* tab = nullptr;

    EditRig()
    {
        // The route has to be there before the tab is opened below, since opening it asks the site
        // for this page.
        browser.plainA.setRoutes({{"GET", "/page.md", std::nullopt,
            test::textAnswer("# Birds\n\nThe wren sings loudly at dawn.\n"), {}}});
        registry = std::make_unique<WindowRegistry>(std::nullopt, browser.services());
        tab = test::openShownTab(*registry, address(u"http://a.test/page.md"_qs));
    }
    // The registry works on the services of browser, so it must go first. Members are destroyed in
    // reverse order, which gives the same result today; the reset keeps it so if the members are
    // ever moved.
    ~EditRig() { registry.reset(); }

    QAction* item(const QString& title) const { return test::menuItem(*tab->browserWindow(), u"&Edit"_qs, title); }
    // A title the menu does not have reads as not enabled, so a wrong title fails an EXPECT_TRUE
    // instead of dereferencing null.
    bool enabled(const QString& title) const { return item(title) && item(title)->isEnabled(); }
    LinkTextView& page() const { return tab->pageView()->textView(); }
    QLineEdit& field() const { return *tab->addressBar()->field(); }
};

TEST(EditMenuInAWindow, CopyTakesThePagesSelection)
{
    EditRig rig;
    QGuiApplication::clipboard()->clear();
    rig.tab->focusPage();
    // Focus may arrive only after some events, and the items go by the focused widget, so the
    // checks wait for it.
    ASSERT_TRUE(test::waitUntil([&] { return rig.page().hasFocus(); }));
    // Nothing selected yet: nothing to copy; the page takes no text.
    EXPECT_FALSE(rig.enabled(u"Copy"_qs));
    EXPECT_FALSE(rig.enabled(u"Cut"_qs));
    EXPECT_TRUE(rig.enabled(u"Select All"_qs));
    // With text on the clipboard, Paste can be off only because of the page, not for want of
    // something to paste.
    QGuiApplication::clipboard()->setText(u"elsewhere"_qs);
    EXPECT_FALSE(rig.enabled(u"Paste"_qs));

    // find() returns a cursor with the match selected, or a null one when the words are missing.
    // Handing it to the view makes the match the page's selection.
    QTextCursor cursor = rig.page().document()->find(u"wren sings"_qs);
    ASSERT_FALSE(cursor.isNull());
    rig.page().setTextCursor(cursor);
    ASSERT_TRUE(rig.enabled(u"Copy"_qs));
    EXPECT_FALSE(rig.enabled(u"Cut"_qs));
    rig.item(u"Copy"_qs)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"wren sings"_qs);

    // Its key in the page does the same.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied just before; otherwise the text left by the menu's Copy would pass
    // for the work of the key.
    QTest::keyClick(&rig.page(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"wren sings"_qs);
}

TEST(EditMenuInAWindow, TheItemsActOnTheAddressField)
{
    EditRig rig;
    rig.field().setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return rig.field().hasFocus(); }));
    rig.item(u"Select All"_qs)->trigger();
    EXPECT_EQ(rig.field().selectedText(), rig.field().text());
    ASSERT_TRUE(rig.enabled(u"Cut"_qs));
    // Kept now because Cut empties the field. Inside this test the name hides the address()
    // helper.
    const QString address = rig.field().text();
    rig.item(u"Cut"_qs)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_TRUE(rig.field().text().isEmpty());
    // The field still has the focus, but an empty one has nothing selected and nothing to select.
    EXPECT_FALSE(rig.enabled(u"Copy"_qs));
    EXPECT_FALSE(rig.enabled(u"Select All"_qs));

    QGuiApplication::clipboard()->setText(u"b.test/other"_qs);
    ASSERT_TRUE(rig.enabled(u"Paste"_qs));
    rig.item(u"Paste"_qs)->trigger();
    EXPECT_EQ(rig.field().text(), u"b.test/other"_qs);
    // The focus has not moved and only the clipboard changes, so Paste has to follow the clipboard
    // as well as the focused widget.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(rig.enabled(u"Paste"_qs));
}

TEST(EditMenuInAWindow, TheirKeysAreTheirsAlone)
{
    EditRig rig;
    // Qt refuses a key that two items of one window claim, without a word.
    const QList<QAction*> items{
        rig.item(u"Cut"_qs), rig.item(u"Copy"_qs), rig.item(u"Paste"_qs), rig.item(u"Select All"_qs)};
    QList<QKeySequence> theirs;
    for (const QAction* item : items)
        theirs += item->shortcuts();
    // These two also make sure that theirs is not empty, in which case the loop below would find
    // no clash whatever the window held.
    EXPECT_TRUE(theirs.contains(QKeySequence(Qt::CTRL | Qt::Key_C)));
    EXPECT_TRUE(theirs.contains(QKeySequence(Qt::CTRL | Qt::Key_A)));
    // The search goes through all descendants of the window. The four items are skipped, as they
    // would clash with themselves, and so are actions whose keys work only while their own widget
    // has the focus.
    for (QAction* action : rig.tab->browserWindow()->findChildren<QAction*>()) {
        if (items.contains(action) || action->shortcutContext() == Qt::WidgetShortcut)
            continue;
        for (const QKeySequence& keys : action->shortcuts())
            EXPECT_FALSE(theirs.contains(keys)) << keys.toString().toStdString() << " of " << action->text().toStdString();
    }
}

}  // namespace
}  // namespace verrin
