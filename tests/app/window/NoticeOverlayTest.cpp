/*
 * Drives the notice overlay through its model and looks at what it shows over a page: a plain text
 * or the notice of a publication, which goes first on the page it was made from. The tests set the
 * notice, the last publication and its flag on the model, and the overlay follows. The way back is
 * the Undo button, which leaves a pending change in the model. The last test reads the painted
 * pixels, so it has to wait for the overlay's animation to end.
 */
#include "Verrin/app/window/NoticeOverlay.h"
#include "Verrin/app/window/PublishedNotice.h"
#include "Verrin/browser/BrowserModel.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// The order of the members matters. The overlay uses the model and is a child of page, so it comes
// after both and is destroyed before them; a parent destroyed first would delete a child that is
// itself a member.
struct OverlayRig {
    test::BrowserRig browser;
    std::unique_ptr<BrowserModel> model = browser.model(u"http://a.test/page.md"_qs);
    QWidget page;
    NoticeOverlay overlay{*model, &page};

    OverlayRig()
    {
        page.resize(800, 600);
        // A widget counts as visible only when its parents are shown, so without this every
        // isVisible() below would be false.
        page.show();
    }
    // A publication of `url`, made from the page at `pageURL`.
    void published(const char* url, const char* pageURL)
    {
        model->setLastPublication(Publication{test::address(QString::fromLatin1(url)),
            test::address(QString::fromLatin1(pageURL)), u"Page"_qs, u"# Before\n"_qs, u"# After\n"_qs,
            QDateTime::currentDateTimeUtc()});
        // Set last, so that the publication is already in the model when the notice is turned on.
        model->setShowsPublishedNotice(true);
    }
};

TEST(NoticeOverlay, APlainNoticeShowsItsTextAsItIs)
{
    OverlayRig rig;
    EXPECT_FALSE(rig.overlay.isVisible());
    const QString text = u"Marked \u201C<b>Birds</b> &amp; <img src=x>\u201D"_qs;
    rig.model->setNotice(text);
    EXPECT_TRUE(rig.overlay.isShowingNotice());
    EXPECT_TRUE(rig.overlay.textNotice()->isVisible());
    EXPECT_EQ(rig.overlay.textNotice()->text(), text);
    // text() gives back the string as it was set even when the label renders it as markup, so the
    // format has to be checked too.
    EXPECT_EQ(rig.overlay.textNotice()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(rig.overlay.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks go through to the page";
    rig.model->setNotice(std::nullopt);
    EXPECT_FALSE(rig.overlay.isShowingNotice());
    EXPECT_TRUE(test::waitUntil([&] { return !rig.overlay.isVisible(); })) << "it leaves, then hides";
}

TEST(NoticeOverlay, ThePublishedNoticeTakesThePlaceOfTheNoticeOnThePublicationsOwnPage)
{
    OverlayRig rig;
    // This notice stays set through all the cases, so there is a plain text for the published
    // notice to displace and to give way to.
    rig.model->setNotice(u"Your unpublished changes are back."_qs);
    const struct {
        const char* name;
        const char* url;
        const char* pageURL;
        bool published;
    } cases[] = {
        {"the page shown was written", "http://a.test/page.md", "http://a.test/page.md", true},
        {"the page shown was edited at another address", "http://a.test/source/page.md", "http://a.test/page.md", true},
        {"another page was published", "http://a.test/other.md", "http://a.test/other.md", false},
    };
    // One rig serves all the cases in turn, so the third also checks that a published notice
    // already showing goes away again.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        rig.published(test.url, test.pageURL);
        EXPECT_EQ(rig.overlay.publishedNotice()->isVisible(), test.published);
        EXPECT_EQ(rig.overlay.textNotice()->isVisible(), !test.published);
        // The published notice has a button and must take clicks, while the plain one lets them
        // through; the overlay switches the attribute with its content.
        EXPECT_EQ(rig.overlay.testAttribute(Qt::WA_TransparentForMouseEvents), !test.published);
    }
    // The notice's time is up: the plain notice is back.
    rig.published("http://a.test/page.md", "http://a.test/page.md");
    // The publication itself stays in the model; turning off the flag is enough.
    rig.model->setShowsPublishedNotice(false);
    EXPECT_TRUE(rig.overlay.textNotice()->isVisible());
}

TEST(NoticeOverlay, UndoAsksOnce)
{
    OverlayRig rig;
    rig.published("http://a.test/page.md", "http://a.test/page.md");
    // Made after the publication is set, so it counts only what the clicks cause.
    QSignalSpy asked(rig.model.get(), &BrowserModel::pendingPublicationChangeChanged);
    QToolButton& undo = *rig.overlay.publishedNotice()->undoButton();
    undo.click();
    undo.click();
    EXPECT_EQ(rig.model->pendingPublicationChange(), PublicationChange::undo);
    // The first request is still pending at the second click, which therefore changes nothing and
    // sends no second signal.
    EXPECT_EQ(asked.count(), 1);
}

// The columns of the capsule that hold ink (text, the check mark), darker
// than the capsule's outline ever is: the first and the last.
std::pair<int, int> inkedColumns(const QImage& capsule, const QColor& outline)
{
    // With an outline of grey 160, for example, only pixels below 136 count as ink, which leaves
    // out the outline and its softened edges.
    const int darkest = qGray(outline.rgb()) - 24;
    // Both start beyond the opposite end, so an image without ink gives first greater than last:
    // {200, -1} for a width of 200. The caller tests for that before it trusts the columns.
    int first = capsule.width();
    int last = -1;
    for (int y = 0; y < capsule.height(); ++y)
        for (int x = 0; x < capsule.width(); ++x)
            if (qGray(capsule.pixel(x, y)) < darkest) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(NoticeOverlay, TheCapsuleKeepsItsContentClearOfItsEnds)
{
    const struct {
        const char* name;
        int pageWidth;
        // None for the published notice.
        const char* notice;
        bool wraps;
    } cases[] = {
        {"a notice of one line", 800, "Your unpublished changes are back.", false},
        {"a notice that wraps", 320,
            "Your unpublished changes are kept in a window of their own, beside the page as it is now on the site.",
            true},
        {"the published notice", 800, nullptr, false},
    };
    // Half the capsule's side padding, whatever the glyphs' own bearings.
    constexpr int clearance = 8;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        OverlayRig rig;
        rig.page.resize(test.pageWidth, 400);
        if (test.notice)
            rig.model->setNotice(QString::fromUtf8(test.notice));
        else
            rig.published("http://a.test/page.md", "http://a.test/page.md");
        auto* arrival = rig.overlay.findChild<QVariantAnimation*>();
        // While the arrival runs, the overlay's place and look may still change; the geometry and
        // the pixels are read once it has stopped.
        ASSERT_TRUE(test::waitUntil([&] { return arrival->state() == QAbstractAnimation::Stopped; }));
        // In the coordinates of page, the overlay's parent, so it can be held against the page's
        // rect and used to grab that part of it.
        const QRect capsule = rig.overlay.geometry();
        ASSERT_TRUE(rig.page.rect().contains(capsule));
        const QImage shown = rig.page.grab(capsule).toImage();
        const auto [first, last] = inkedColumns(shown, rig.overlay.palette().color(QPalette::Mid));
        ASSERT_LE(first, last) << "nothing painted";
        EXPECT_GE(first, clearance);
        // The mirror of the check on the left: in an image 200 wide the last column is 199, so ink
        // may reach column 191.
        EXPECT_LE(last, shown.width() - 1 - clearance);
        if (test.notice) {
            const QLabel& text = *rig.overlay.textNotice();
            // A label at least two font heights tall holds more than one line: with a font height
            // of 17, that is from 34 up.
            EXPECT_EQ(text.height() >= 2 * text.fontMetrics().height(), test.wraps);
        }
    }
}

}  // namespace
}  // namespace verrin
