// Picture and video lines as blocks of the rich editor: the picture loaded
// from the page's place and shown, selected by a click, described in the
// sheet and deleted, with the rest of the Markdown kept byte for byte.

#include "QuilletEditor/surface/AltTextSheet.h"
#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/ImageBlockView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/PictureLoader.h"

#include "base/motion/DesktopMotion.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAnimatedPNG.h"
#include "tests/support/TestPictures.h"

#include "QStringPrinting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QLocalServer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace verrin;

namespace {

// The folder is declared before the editor, so it is destroyed after it and the picture files
// outlive the widget that reads them.
class ImageBlocks : public testing::Test {
protected:
    // Replaces any editor left from an earlier call, so a test can open several pages in a loop.
    // The page address becomes the base URL, against which relative picture names are resolved. A
    // failed assertion in here ends this helper, not the test that called it.
    void open(const QString& markdown, const QString& page)
    {
        MarkdownEditorConfiguration configuration;
        configuration.enabledFeatures = MarkdownFeatureSets::standard();
        configuration.baseURL = URL::parse(page);
        editor = std::make_unique<MarkdownEditor>(markdown, std::move(configuration));
        editor->resize(640, 600);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    // An index past the end gives a null pointer instead of failing, which lets a test ask whether
    // a row is there at all.
    ImageBlockView* image(int index = 0) const { return editor->imageViews().value(index); }
    // True as soon as the row has either a picture or a failure. A wait on it therefore ends for a
    // refused picture too, and the test must look at loadFailed() afterwards to know which it was.
    bool settled(int index = 0) const
    {
        return image(index) && (!image(index)->picture().isNull() || image(index)->loadFailed());
    }
    void writePicture(const QString& name, QColor color = Qt::red) { folder.write(name, test::pngBytes(40, 20, color)); }
    // No page.md is written to the folder; its address alone matters. With it as the base,
    // "cat.png" stands for the file of that name beside it.
    QString pageAddress() const { return QUrl::fromLocalFile(folder.path() + QStringLiteral("/page.md")).toString(); }

    test::TempFolder folder;
    std::unique_ptr<MarkdownEditor> editor;
};

TEST_F(ImageBlocks, APictureLineIsSelectedDescribedAndDeleted)
{
    writePicture(QStringLiteral("cat.png"));
    // The double spaces here and the mixed "*" and "+" markers below would not survive a rewrite
    // of the whole page, so the comparisons after each edit notice one.
    const QString before = QStringLiteral("Intro  *odd*  spacing\n\n");
    const QString after = QStringLiteral("\n\n* star item\n+ plus item");
    open(before + QStringLiteral("![a cat](cat.png)") + after, pageAddress());
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    ImageBlockView* view = image();
    EXPECT_FALSE(view->loadFailed());
    EXPECT_EQ(view->picture().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("a cat"));
    EXPECT_FALSE(view->deleteButton()->isVisible());

    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_TRUE(view->isSelected());
    EXPECT_TRUE(view->deleteButton()->isVisible());
    EXPECT_EQ(view->deleteButton()->accessibleName(), QStringLiteral("Remove image"));
    // The same click works as a toggle: the second one takes the selection away again.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_FALSE(view->isSelected());

    view->altBadge()->click();
    AltTextSheet* sheet = view->altSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->toPlainText(), QStringLiteral("a cat"));
    sheet->field()->setPlainText(QStringLiteral("a striped cat"));
    sheet->doneButton()->click();
    // The row may be replaced once the new description is taken over, so pending events run first
    // and the row is fetched again through image() instead of using the old pointer.
    QApplication::processEvents();
    EXPECT_EQ(editor->markdown(), before + QStringLiteral("![a striped cat](cat.png)") + after);
    ASSERT_TRUE(image());
    EXPECT_EQ(image()->accessibleName(), QStringLiteral("a striped cat"));

    QTest::mouseClick(image(), Qt::LeftButton, {}, QPoint(100, 50));
    image()->deleteButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(image());
    // The picture had a blank line on each side. Deleting it takes one of the two separators
    // along, so the neighbours stay apart by a single blank line.
    EXPECT_EQ(editor->markdown(), QStringLiteral("Intro  *odd*  spacing\n\n* star item\n+ plus item"));
}

TEST_F(ImageBlocks, AVideoLineShowsItsPosterWithAPlayMark)
{
    writePicture(QStringLiteral("poster.png"), Qt::blue);
    open(QStringLiteral("[![](poster.png)](clip.mp4)"), pageAddress());
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_TRUE(image()->isVideo());
    EXPECT_EQ(image()->picture().pixelColor(5, 5), QColor(Qt::blue));
    // The poster's brackets are empty, so the name falls back to a fixed text that also says that
    // this is a video.
    EXPECT_EQ(image()->accessibleName(), QStringLiteral("Video, no description"));
    EXPECT_EQ(image()->accessibleDescription(), QStringLiteral("Adds a description."));
    EXPECT_EQ(image()->altBadge()->accessibleName(), QStringLiteral("Add description"));
    // The mark is drawn over the poster's middle.
    const QImage shown = image()->grab().toImage();
    // The poster is one even blue, so a centre pixel that is still blue would mean that nothing
    // was drawn over it.
    EXPECT_NE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));
}

TEST_F(ImageBlocks, PicturesComeFromThePagesPlaceOnly)
{
    // The file exists and could be read. When the web page below names it, its refusal therefore
    // comes from where the page lives, not from a missing file.
    writePicture(QStringLiteral("local.png"));
    const QByteArray png = test::pngBytes(30, 30, Qt::green);
    // The two bad answers each fail for one reason: page.txt calls itself a PNG but holds text,
    // and gone.png carries a sound PNG under status 404.
    test::LoopbackServer server({test::route("/web.png", {200, {}, {{"Content-Type", "image/png"}}, png}),
                                 test::route("/page.txt", test::textAnswer("not a picture", "image/png")),
                                 test::route("/gone.png", {404, {}, {}, png})});
    const QString local = QUrl::fromLocalFile(folder.path() + QStringLiteral("/local.png")).toString();
    // The page lies at /notes/page.md on the server, so "/web.png" resolves to the server's root
    // and names the same picture as the full address in the first case.
    const struct {
        QString markdown;
        bool shown;
    } cases[] = {
        {u"![](%1)"_qs.arg(server.url(u"/web.png").toString()), true},
        {u"![](/web.png)"_qs, true},
        {u"![](%1)"_qs.arg(local), false},
        {u"![](/page.txt)"_qs, false},
        {u"![](/gone.png)"_qs, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.markdown.toStdString());
        open(test.markdown, server.url(u"/notes/page.md").toString());
        ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
        EXPECT_EQ(!image()->loadFailed(), test.shown);
    }
}

// A picture of 7000 by 7000 pixels takes the best part of a second to
// decode, whether the page names it or the editor holds its data (pasted or
// inserted): the editor goes on turning meanwhile, and keeps the picture no
// larger than it shows it.
TEST_F(ImageBlocks, ALargePictureDecodesWhileTheEditorGoesOn)
{
    // 49 million pixels, about 196 MB when decoded at four bytes each, while the even colour keeps
    // the file itself small.
    constexpr int side = 7000;
    const QByteArray large = test::pngBytes(side, side, Qt::darkCyan);
    folder.write(QStringLiteral("large.png"), large);
    const struct {
        const char* name;
        bool held;
    } cases[] = {{"named by the page", false}, {"held by the editor", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Drops the previous case's editor before counting starts, so its row cannot add to this
        // case's turns.
        editor.reset();
        int turnsWhileLoading = 0;
        QTimer turns;
        // A timer with interval zero fires on each pass of the event loop, which makes its
        // timeouts a count of the loop's turns.
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            if (editor && image() && image()->picture().isNull() && !image()->loadFailed())
                ++turnsWhileLoading;
        });
        // Started before open(), because open() itself turns the loop while it waits for the
        // window, and the load may already be running by then.
        turns.start();
        if (test.held) {
            open(QStringLiteral("Intro"), pageAddress());
            MarkdownEditorHandle handle;
            handle.connectTo(editor->model());
            // Here the bytes go straight into the editor through the handle. The page starts
            // without a picture, so image() finds the inserted one.
            handle.insertImage(QStringLiteral("pasted.png"), QStringLiteral("large"), large);
        } else {
            open(QStringLiteral("![large](large.png)"), pageAddress());
        }
        ASSERT_TRUE(image());
        ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
        turns.stop();
        // Decoding on the event loop's own thread would hold the timer back until the picture was
        // there, and the count would stay near zero.
        EXPECT_GE(turnsWhileLoading, 2) << "the event loop turned while the picture was decoded";
        EXPECT_FALSE(image()->loadFailed());
        EXPECT_LE(image()->picture().width(), PictureLoader::largestKept.width());
        EXPECT_LE(image()->picture().height(), PictureLoader::largestKept.height());
        // The square picture fills the row's height from its left edge.
        const QImage shown = image()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.height() / 2, shown.height() / 2), QColor(Qt::darkCyan));
    }
}

// A page may name anything on this computer as a picture; only a plain file
// is read. A FIFO would hold the editor until something wrote to it.
TEST_F(ImageBlocks, OnlyAPlainFileIsReadAsAPicture)
{
    writePicture(QStringLiteral("plain.png"));
    const QString fifo = folder.path() + QStringLiteral("/fifo.png");
    // The name goes through encodeName() because mkfifo() takes the bytes of the file system, not
    // a QString.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A symbolic link whose target is the FIFO: it must be judged by what it leads to, not by
    // being a link with a picture's name.
    ASSERT_TRUE(QFile::link(fifo, folder.path() + QStringLiteral("/link.png")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.png")));
    // Reading /dev/zero never reaches an end, so a loader that tried to take in the whole file
    // would not come back.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.path() + QStringLiteral("/device.png")));
    QLocalServer socket;
    // Given a full path, the server creates its socket file there. It stays in scope until the
    // loop is over, so the file exists for its case.
    ASSERT_TRUE(socket.listen(folder.path() + QStringLiteral("/socket.png")));
    const struct {
        const char* name;
        bool shown;
    } cases[] = {{"plain.png", true}, {"fifo.png", false}, {"link.png", false}, {"folder.png", false},
                 {"device.png", false}, {"socket.png", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        open(u"![](%1)"_qs.arg(QString::fromUtf8(test.name)), pageAddress());
        // Reaching a settled state is part of the check: a load stuck on the FIFO would leave the
        // row with neither picture nor failure.
        ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
        EXPECT_EQ(!image()->loadFailed(), test.shown);
    }
}

TEST_F(ImageBlocks, ADescriptionEditShowsThePictureWithoutLoadingItAgain)
{
    test::LoopbackServer server(
        {test::route("/cat.png", {200, {}, {{"Content-Type", "image/png"}}, test::pngBytes(40, 20, Qt::red)})});
    open(QStringLiteral("![a cat](/cat.png)"), server.url(u"/notes/page.md").toString());
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    ASSERT_FALSE(image()->loadFailed());
    image()->editDescription();
    ASSERT_TRUE(image()->altSheet());
    image()->altSheet()->field()->setPlainText(QStringLiteral("a striped cat"));
    image()->altSheet()->doneButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(image());
    EXPECT_EQ(image()->accessibleName(), QStringLiteral("a striped cat"));
    EXPECT_EQ(image()->picture().pixelColor(5, 5), QColor(Qt::red)) << "the new row shows the picture at once";
    // Gives a second request, had the edit started one, time to reach the server before the
    // requests are counted.
    test::letTimePass(std::chrono::milliseconds(50));
    EXPECT_EQ(server.requests().size(), 1);
}

// The page changes while a large picture decodes: the row waiting for it is
// gone, and the row now in its place shows its own picture, not the late one.
TEST_F(ImageBlocks, APictureDecodedAfterItsRowWentShowsNowhere)
{
    // 25 million pixels keep the decoder busy long enough for the page to be changed before the
    // picture is ready.
    folder.write(QStringLiteral("large.png"), test::pngBytes(5000, 5000, Qt::darkCyan));
    writePicture(QStringLiteral("small.png"), Qt::blue);
    open(QStringLiteral("![](large.png)"), pageAddress());
    // The test does not wait for the row to settle here, since the page has to change while the
    // load is still under way.
    ASSERT_TRUE(image());
    // A second row of the large picture joins its load, and tells when it ends.
    editor->setMarkdown(QStringLiteral("![](small.png)\n\n![](large.png)"));
    ASSERT_TRUE(test::waitUntil([&] { return settled(0) && settled(1); }));
    // The first row stood at this index when the large load began. Dark cyan here would be the
    // late picture landing in the wrong row.
    EXPECT_EQ(image(0)->picture().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(image(1)->picture().pixelColor(5, 5), QColor(Qt::darkCyan));
}

TEST(PictureLoader, DecodesWebFormatsWithinTheBounds)
{
    EXPECT_TRUE(PictureLoader::decode(test::pngBytes(3, 3)));
    EXPECT_FALSE(PictureLoader::decode(QByteArray("P1\n1 1\n1\n"))) << "a portable bitmap is no web format";
    // A header of 20,000 by 20,000 pixels, more than any block should decode.
    QByteArray huge("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    test::appendPNGWord(header, 20'000);
    test::appendPNGWord(header, 20'000);
    // The rest of the PNG header: eight bits a channel, colour with alpha, and zero for the
    // compression, filter and interlace methods.
    header.append("\x08\x06\x00\x00\x00", 5);
    test::appendPNGChunk(huge, "IHDR", header);
    test::appendPNGChunk(huge, "IDAT", {});
    test::appendPNGChunk(huge, "IEND", {});
    EXPECT_FALSE(PictureLoader::decode(huge));
    // The header itself is sound: the size is what refuses it.
    QBuffer buffer(&huge);
    // The reader takes the size from the header without decoding any pixels, so the empty data
    // chunk does not matter here.
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(20'000, 20'000));
}

TEST(AltTextSheet, TheDescriptionIsCutAtItsLimit)
{
    QString given;
    AltTextSheet sheet(QString(), QImage(), false, [&](const QString& text) { given = text; });
    sheet.show();
    // 600 letters arrive in one insertion, as with a paste, and the field keeps the first 500.
    sheet.field()->insertPlainText(QString(600, u'a'));
    EXPECT_EQ(sheet.field()->toPlainText().size(), AltTextSheet::limit);
    EXPECT_EQ(sheet.counter()->text(), QStringLiteral("500/500"));
    // A character made of several code units counts once.
    sheet.field()->setPlainText(QStringLiteral("e\u0301\U0001F600"));
    // Four code units, two characters: "e" with its combining accent is one, and the emoji, a
    // surrogate pair, is the other.
    EXPECT_EQ(sheet.counter()->text(), QStringLiteral("2/500"));
    sheet.doneButton()->click();
    EXPECT_EQ(given, QStringLiteral("e\u0301\U0001F600"));

    // A marker value: if the cancelled sheet called back, "old" or some other text would stand
    // here instead.
    given = QStringLiteral("untouched");
    AltTextSheet cancelled(QStringLiteral("old"), QImage(), true, [&](const QString& text) { given = text; });
    EXPECT_EQ(cancelled.windowTitle(), QStringLiteral("Video description"));
    cancelled.reject();
    EXPECT_EQ(given, QStringLiteral("untouched"));
}

TEST(ImageBlockView, LocalAnimatedDataPlaysOnlyWhileMotionIsAllowed)
{
    DesktopMotion& motion = DesktopMotion::shared();
    // The setting is shared by the whole process, so the value found is kept and put back at the
    // end.
    const bool before = motion.reduced();
    motion.setReduced(true);
    const QByteArray gif = test::gifBytes(8, 8, {{Qt::red, 2}, {Qt::green, 2}});
    // Declared before the view, which holds a pointer to it and so has to be destroyed first.
    PictureLoader loader({});
    ImageBlockView view({QStringLiteral("https://a.test/x.gif"), gif, std::nullopt, QString()}, Qt::blue, std::nullopt,
                        &loader, {});
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(test::waitUntil([&] { return !view.picture().isNull(); }));
    EXPECT_FALSE(view.isAnimating());
    motion.setReduced(false);
    // Checked without turning the event loop in between: the view follows the setting at once, in
    // both directions.
    EXPECT_TRUE(view.isAnimating());
    // Collects the colours seen at one pixel. Two different values prove that more than one frame
    // was shown.
    std::set<QRgb> seen;
    ASSERT_TRUE(test::waitUntil([&] {
        seen.insert(view.picture().pixel(4, 4));
        return seen.size() >= 2;
    }));
    motion.setReduced(true);
    EXPECT_FALSE(view.isAnimating());
    motion.setReduced(before);
}

}  // namespace
