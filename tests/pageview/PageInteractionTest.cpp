// What a reader does with a page besides reading it: the context menu's
// items over a link, a picture, a selection and plain text, each carried
// out; links and pictures dragged out as the desktop's types; the edge that
// resizes a sidebar.

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageViewHost.h"
#include "Verrin/pageview/SidebarEdge.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/rendering/ImageCache.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// The placeholder takes the picture's address, known only once the loopback server runs. The tests
// find their places by searching for these words, so a change of wording here must be made in them
// too.
const QString page = QStringLiteral(
    "# Title\n\nPlain words and [a web link](https://example.com/linked) and [a mail](mailto:someone@example.com).\n\n"
    "![A picture](%1)\n\nThe end.\n");

struct OpenedLink {
    URL url;
    LinkTarget target;
};

// Records the links a page asks to have opened, in order, and ignores the other calls. A test can
// therefore tell both which address was asked for and where it was to open.
struct Host : PageViewHost {
    std::vector<OpenedLink> opened;
    void openURL(const URL&) override {}
    void openLink(const URL& url, LinkTarget target) override { opened.push_back({url, target}); }
    void linkHovered(const std::optional<URL>&) override {}
    void selectionChanged(bool, bool) override {}
    void sectionChanged(const std::optional<QString>&) override {}
    void firstScreenLoaded(int) override {}
    void registerPageView(LinkTextView*) override {}
    bool refreshes() const override { return false; }
    void pageRefresh() override {}
    void pagePull(double) override {}
    bool isEditing() const override { return false; }
};

// The page's picture comes from a loopback server.
test::Route pictureRoute()
{
    // The size and colour are what the dragging test looks for when it decodes the picture again.
    test::Route route;
    route.path = "/red.png";
    route.answer = test::textAnswer(test::pngBytes(40, 30, Qt::red), "image/png");
    return route;
}

// A page on show with all it depends on. Members are destroyed in reverse order, so the view goes
// first, then the cache it was given, the sessions that cache refers to, the server and the host;
// keep that order when adding members.
struct ShownPage {
    Host host;
    test::LoopbackServer server{{pictureRoute()}};
    PageSession session{PageSession::Options{}};
    PageSession tokenSession{PageSession::Options{}};
    ImageCache pictures{session, tokenSession};
    MarkdownView view;
    ShownPage()
    {
        MarkdownView::Inputs inputs;
        inputs.document =
            MarkdownParser::parse(page.arg(server.url(u"/red.png"_qs).toString()), MarkdownParser::Macros::keep);
        inputs.baseURL = URL::parse(u"http://127.0.0.1/page.md");
        inputs.documentID = 1;
        // The host and the cache are in place before update shows the page, whose picture is
        // loaded through that cache.
        view.setHost(&host);
        view.setImageCache(pictures);
        view.resize(900, 700);
        view.show();
        view.update(inputs);
        // The helpers below read line positions straight from the block layouts, which have lines
        // to read only after layout.
        text().pageLayout()->layoutAll();
    }
    // The picture's load must not outlive the page, its session and the test.
    ~ShownPage() { test::runTask(pictures.waitForLoads()); }
    LinkTextView& text() { return view.textView(); }
    QTextDocument& document() { return *text().document(); }
    // Gives the document position of the first occurrence, searching block by block, so words that
    // run across two blocks are not found. Words that are missing fail the test and give 0.
    int at(const QString& words)
    {
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next())
            if (const qsizetype found = block.text().indexOf(words); found >= 0)
                return block.position() + int(found);
        ADD_FAILURE() << words.toStdString();
        return 0;
    }
    // The viewport point over the character at `position`.
    QPoint pointAt(int position)
    {
        // Line geometry is relative to the block's layout, and the layout's position to the
        // document. Adding the two and taking off the scroll bars' values gives viewport
        // coordinates, which pageMenu and dragData are asked with. The 2 extra points move off the
        // boundary between two characters.
        const QTextBlock block = document().findBlock(position);
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        const QPointF inLine = block.layout()->position()
            + QPointF(line.cursorToX(position - block.position()) + 2, line.y() + line.height() / 2);
        return (inLine - QPointF(text().horizontalScrollBar()->value(), text().verticalScrollBar()->value())).toPoint();
    }
    // Aims at the second character, so that the point lies inside the words and not at their edge,
    // where a link would begin.
    QPoint pointAt(const QString& words) { return pointAt(at(words) + 1); }
    // A picture is a single object replacement character in the text. Only a block holding nothing
    // else matches, so the picture must stay a paragraph of its own.
    int picturePosition()
    {
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next())
            if (block.text() == QString(QChar::ObjectReplacementCharacter))
                return block.position();
        ADD_FAILURE() << "no picture";
        return 0;
    }
    QPoint pictureCentre()
    {
        const QTextBlock block = document().findBlock(picturePosition());
        // The picture is the line's one character, so cursor positions 0 and 1 are its left and
        // right edges.
        const QTextLine line = block.layout()->lineAt(0);
        const QPointF centre = block.layout()->position()
            + QPointF((line.cursorToX(0) + line.cursorToX(1)) / 2, line.y() + line.height() / 2);
        return (centre - QPointF(text().horizontalScrollBar()->value(), text().verticalScrollBar()->value())).toPoint();
    }
};

// Gives the menu's titles in order, with a dash for a separator. Text after a tab, where a menu
// shows a shortcut, is cut off, but an ampersand marking a mnemonic stays.
QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        result.append(action->isSeparator() ? u"-"_qs : action->text().section(u'\t', 0, 0));
    return result;
}

// Compares titles cut in the same way as in titles. The action belongs to the menu, so it may be
// used only while that menu lives.
QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text().section(u'\t', 0, 0) == title)
            return action;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

TEST(PageMenu, ALinkOffersItsItemsAtTheTopAndEachDoesWhatItSays)
{
    ShownPage shown;
    LinkTextView& text = shown.text();
    std::vector<URL> inBrowser;
    // Both callbacks are set before the menu is built, so that it can name the other browser and
    // has somewhere to send the link.
    text.browserName = [](const URL&) { return std::optional(u"Other Browser"_qs); };
    text.onOpenInBrowser = [&](const URL& url) { inBrowser.push_back(url); };
    const URL link = *URL::parse(u"https://example.com/linked");

    const std::unique_ptr<QMenu> menu = text.pageMenu(shown.pointAt(u"web link"_qs));
    const QStringList items = titles(*menu);
    // More items may follow; only the first five, the link's own group with its separator, are
    // fixed here.
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items.mid(0, 5),
              (QStringList{u"Open Link in New Tab"_qs, u"Open Link in New Window"_qs, u"Open in Other Browser"_qs,
                           u"Copy Link"_qs, u"-"_qs}));

    item(*menu, u"Open Link in New Tab"_qs)->trigger();
    item(*menu, u"Open Link in New Window"_qs)->trigger();
    ASSERT_EQ(shown.host.opened.size(), 2u);
    EXPECT_EQ(shown.host.opened[0].url, link);
    EXPECT_EQ(shown.host.opened[0].target, LinkTarget::newTab(false));
    EXPECT_EQ(shown.host.opened[1].target, LinkTarget::newWindow());
    item(*menu, u"Open in Other Browser"_qs)->trigger();
    EXPECT_EQ(inBrowser, std::vector{link});
    // Copying opens nothing.
    item(*menu, u"Copy Link"_qs)->trigger();
    // Still the two openings from before: neither the other browser nor copying goes through the
    // host.
    EXPECT_EQ(shown.host.opened.size(), 2u);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), u"https://example.com/linked");
    // The link is copied in two forms, as plain text and as a list of addresses, so that programs
    // can take either.
    EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl(u"https://example.com/linked"_qs)});
}

TEST(PageMenu, AMailLinkIsOpenedOnlyInTheProgramItsMenuNamesNoOtherApplication)
{
    ShownPage shown;
    // The same callbacks as for a web link, so the missing browser item can only come from the
    // kind of link.
    shown.text().browserName = [](const URL&) { return std::optional(u"Other Browser"_qs); };
    shown.text().onOpenInBrowser = [](const URL&) {};
    const QStringList items = titles(*shown.text().pageMenu(shown.pointAt(u"a mail"_qs)));
    EXPECT_TRUE(items.contains(u"Open Link in New Tab"_qs));
    EXPECT_TRUE(items.contains(u"Copy Link"_qs));
    EXPECT_FALSE(items.join(u'|').contains(u"Other Browser"_qs));
}

TEST(PageMenu, PlainTextPicturesAndSelectionsOfferMarkingAndNoLinkItems)
{
    ShownPage shown;
    LinkTextView& text = shown.text();
    std::vector<PageEdit> edits;

    // Without a way to mark, there is nothing to mark with; sharing shows, disabled until built.
    QStringList plain = titles(*text.pageMenu(shown.pointAt(u"Plain words"_qs)));
    EXPECT_FALSE(plain.contains(u"Mark This Page"_qs));
    EXPECT_FALSE(plain.contains(u"Open Link in New Tab"_qs));
    // The temporary menu lives until the end of this statement, long enough to read the action's
    // state.
    EXPECT_FALSE(item(*text.pageMenu(shown.pointAt(u"Plain words"_qs)), u"Share…"_qs)->isEnabled());

    // Setting this callback is what makes the marking item appear in the menus built from here on.
    text.onEdit = [&](const PageEdit& edit) { edits.push_back(edit); };
    for (const QPoint point : {shown.pointAt(u"Plain words"_qs), shown.pictureCentre()}) {
        const std::unique_ptr<QMenu> menu = text.pageMenu(point);
        const QStringList items = titles(*menu);
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.front(), u"Mark This Page");
        EXPECT_EQ(items.at(1), u"-");
        EXPECT_FALSE(items.contains(u"Open Link in New Tab"_qs));
        menu->actions().front()->trigger();
    }
    // One edit for each of the two points. Without a selection the mark carries no words, over the
    // picture as over the text.
    EXPECT_EQ(edits, (std::vector<PageEdit>(2, PageEdit{PageEdit::Mark{}})));

    // With words selected the item marks them, in the reader's text.
    QTextCursor words(&shown.document());
    // The length of "Plain words" is 11, so the selection ends just after its last letter.
    words.setPosition(shown.at(u"Plain words"_qs));
    words.setPosition(shown.at(u"Plain words"_qs) + 11, QTextCursor::KeepAnchor);
    text.setTextCursor(words);
    const std::unique_ptr<QMenu> menu = text.pageMenu(shown.pointAt(u"Plain words"_qs));
    EXPECT_EQ(titles(*menu).front(), u"Mark Selection");
    // The copy item may or may not carry a mnemonic, and titles leaves the ampersand in.
    EXPECT_TRUE(titles(*menu).contains(u"&Copy"_qs) || titles(*menu).contains(u"Copy"_qs));
    menu->actions().front()->trigger();
    EXPECT_EQ(edits.back(), (PageEdit{PageEdit::Mark{u"Plain words"_qs}}));
}

TEST(PageMenu, SelectedWordsAreLinkedAndALinkRemovedWhereThePageMayBeEdited)
{
    ShownPage shown;
    LinkTextView& text = shown.text();
    std::vector<PageEdit> edits;
    std::vector<QString> toNew;
    std::optional<QString> marked;
    // The callbacks below capture this flag and the marked title by reference, so changing either
    // variable changes what the next menu is built from.
    bool mayEdit = true;
    text.onEdit = [&](const PageEdit& edit) { edits.push_back(edit); };
    text.onLinkToNew = [&](const QString& words) { toNew.push_back(words); };
    text.markedTitle = [&] { return marked; };
    text.mayEditPage = [&] { return mayEdit; };
    // The link's whole text, since the edit that removes a link carries its address and its full
    // words.
    const QString link = u"a web link"_qs;
    const URL linked = *URL::parse(u"https://example.com/linked");
    QTextCursor words(&shown.document());
    words.setPosition(shown.at(u"Plain words"_qs));
    words.setPosition(shown.at(u"Plain words"_qs) + 11, QTextCursor::KeepAnchor);
    text.setTextCursor(words);

    // Nothing marked: no item links to a mark.
    EXPECT_EQ(titles(*text.pageMenu(shown.pointAt(u"Plain words"_qs))).mid(0, 4),
        (QStringList{u"Link to New Page"_qs, u"Link to Address…"_qs, u"Mark Selection"_qs, u"-"_qs}));

    // Over a link, with a mark: removing the link comes first, each item carries the words.
    marked = u"Guide"_qs;
    // The pointer is over the link while the selection is elsewhere. Removing uses the link under
    // the pointer; the other page edits use the selected words.
    const std::unique_ptr<QMenu> menu = text.pageMenu(shown.pointAt(link));
    EXPECT_EQ(titles(*menu).mid(0, 7),
        (QStringList{u"Remove Link"_qs, u"Link to New Page"_qs, u"Link to \u201CGuide\u201D"_qs, u"Link to Address…"_qs,
            u"Mark Selection"_qs, u"-"_qs, u"Open Link in New Tab"_qs}));
    EXPECT_EQ(item(*menu, u"Link to \u201CGuide\u201D"_qs)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    for (const QString& title : {u"Remove Link"_qs, u"Link to New Page"_qs, u"Link to \u201CGuide\u201D"_qs,
             u"Link to Address…"_qs, u"Mark Selection"_qs})
        item(*menu, title)->trigger();
    // Linking to a new page goes to its own callback, so five triggered items leave one entry here
    // and four edits below, in the order they were triggered.
    EXPECT_EQ(toNew, std::vector{u"Plain words"_qs});
    EXPECT_EQ(edits, (std::vector<PageEdit>{{PageEdit::Unlink{linked, link}}, {PageEdit::LinkToMarked{u"Plain words"_qs}},
                          {PageEdit::LinkToAddress{u"Plain words"_qs}}, {PageEdit::Mark{u"Plain words"_qs}}}));

    // Where the page may not be edited, the linking items show but are off; marking stays.
    mayEdit = false;
    const std::unique_ptr<QMenu> readOnly = text.pageMenu(shown.pointAt(link));
    for (const QString& title :
        {u"Remove Link"_qs, u"Link to New Page"_qs, u"Link to \u201CGuide\u201D"_qs, u"Link to Address…"_qs})
        EXPECT_FALSE(item(*readOnly, title)->isEnabled()) << title.toStdString();
    EXPECT_TRUE(item(*readOnly, u"Mark Selection"_qs)->isEnabled());

    // Without a selection, only a link under the pointer can be removed.
    mayEdit = true;
    // A fresh cursor has no selection, which takes away the items that need words and turns
    // marking back to the whole page.
    text.setTextCursor(QTextCursor(&shown.document()));
    EXPECT_EQ(titles(*text.pageMenu(shown.pointAt(link))).mid(0, 3),
        (QStringList{u"Remove Link"_qs, u"Mark This Page"_qs, u"-"_qs}));
}

TEST(PageDragging, LinksPicturesAndSelectionsLeaveAsTheDesktopsTypes)
{
    ShownPage shown;
    LinkTextView& text = shown.text();

    // dragData gives a null pointer where there is nothing to drag, so the result is tested before
    // its contents are read.
    const std::unique_ptr<QMimeData> link = text.dragData(shown.pointAt(u"web link"_qs));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->hasFormat(u"text/uri-list"_qs));
    EXPECT_EQ(link->urls(), QList<QUrl>{QUrl(u"https://example.com/linked"_qs)});
    EXPECT_EQ(link->text(), u"https://example.com/linked");

    // Plain text away from a selection drags nothing of its own.
    EXPECT_FALSE(text.dragData(shown.pointAt(u"Plain words"_qs)));

    // The picture, once it has arrived, as PNG.
    ASSERT_TRUE(test::waitUntil([&] { return text.dragData(shown.pictureCentre()) != nullptr; }));
    // Until the picture has loaded, dragData gives nothing for it. The centre is measured anew on
    // each try above and again here, so it follows the layout if that changes.
    const std::unique_ptr<QMimeData> picture = text.dragData(shown.pictureCentre());
    ASSERT_TRUE(picture->hasFormat(u"image/png"_qs));
    QImage image;
    ASSERT_TRUE(image.loadFromData(picture->data(u"image/png"_qs), "PNG"));
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));

    // Selected text leaves as the reader's text.
    QTextCursor words(&shown.document());
    words.setPosition(shown.at(u"Plain words"_qs));
    words.setPosition(shown.at(u"Plain words"_qs) + 11, QTextCursor::KeepAnchor);
    text.setTextCursor(words);
    // The selection is checked by way of the clipboard, not by dragData as the link and the
    // picture are.
    text.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Plain words");
}

// Presses at 0, moves to each x in turn and releases at the last one. Each x is a distance from
// the point of the press, not from the move before it.
void drag(QWidget& widget, const std::vector<double>& xs)
{
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButtons buttons) {
        const QPointF local(4, 10);
        // The position within the widget stays the same while the global one moves, as it does for
        // an edge that travels along with the pointer. The width can therefore follow only from
        // global positions.
        QMouseEvent event(type, local, widget.mapToGlobal(QPointF(0, 0)) + QPointF(x, 10), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    for (const double x : xs)
        send(QEvent::MouseMove, x, Qt::LeftButton);
    // On release the button is already up, so it is named as the cause of the event but not among
    // those held.
    send(QEvent::MouseButtonRelease, xs.empty() ? 0 : xs.back(), Qt::NoButton);
}

TEST(SidebarEdge, ADragFollowsThePointerWithinItsRangeFromWhereTheLastOneLeftIt)
{
    SidebarEdge edge(150, 480);
    // Sets the start of the first drag only; each later case begins at the width the one before it
    // left, so the order of the cases matters.
    edge.setSidebarWidth(200);
    std::vector<double> finished;
    QObject::connect(&edge, &SidebarEdge::dragFinished, [&](double width) { finished.push_back(width); });
    struct Case {
        std::vector<double> moves;
        double width;
    };
    // From 200, 400 more would be 600 and is held at 480; 600 less would be -120 and is held at
    // 150. In the fourth case -50 stays at 150, then 100 gives 150 + 100 = 250, counted from the
    // press. The last gives 250 + 30 = 280.
    const Case cases[] = {
        {{400}, 480},             // past the upper bound
        {{-600}, 150},            // past the lower bound
        {{0.4}, 150},             // less than a point is no drag
        {{-50, 100}, 250},        // back inside the range, following again
        {{30}, 280},              // from where the last drag left it
    };
    for (const Case& c : cases) {
        drag(edge, c.moves);
        EXPECT_EQ(edge.sidebarWidth(), c.width);
    }
    // Five cases but four widths: the move of 0.4 ends without reporting a drag, and the drag with
    // two moves reports only its final width.
    EXPECT_EQ(finished, (std::vector<double>{480, 150, 250, 280}));
    EXPECT_EQ(edge.cursor().shape(), Qt::SplitHCursor);
}

}  // namespace
}  // namespace verrin
