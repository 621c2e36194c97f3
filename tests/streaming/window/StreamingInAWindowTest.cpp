// The streaming controller on a real browser window with a loopback page,
// watched by viewers of the tests' own over the loopback WebSocket: frames
// of both formats decoded back and compared with the window, no frames and
// no grabs while nothing changes, frames in the order of the changes, key
// frames on request, a question over the window streamed and answered,
// viewer input seen in the program's state, menus mirrored and picked, a
// viewer that stops reading dropped, hostile fits and texts kept within their
// bounds, and a viewer page no other page can frame.

#include "streaming/InputInjector.h"
#include "streaming/Pantile.h"

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/HistoryButton.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"

#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/streaming/HeadlessChromium.h"
#include "tests/streaming/StreamFixtures.h"
#include "tests/streaming/StreamViewer.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <vector>

namespace verrin {
namespace {

using test::address;
using test::StreamViewer;
using test::waitUntil;

// How long a wait for the server's count of viewers may take.
constexpr std::chrono::milliseconds viewersTimeout = 2 * test::taskTimeout;

QByteArray longPage()
{
    QByteArray text = "# Birds\n\nSee the [other page](/other.md) for more.\n\n";
    for (int i = 0; i < 80; ++i)
        text += "Paragraph " + QByteArray::number(i) + " about the birds of the shore and of the hills.\n\n";
    return text;
}

// How far a frame may stray from the window's own picture, per channel on average.
constexpr double frameTolerance = 8;

struct StreamRig {
    test::BrowserRig browser;
    std::unique_ptr<WindowRegistry> registry;
    BrowserTab* tab = nullptr;
    QString viewerAddress;

    explicit StreamRig(QSize size = {800, 600})
    {
        // A blinking text cursor would change the window all the time.
        QApplication::setCursorFlashTime(0);
        browser.plainA.setRoutes({
            {"GET", "/page.md", std::nullopt, test::textAnswer(longPage()), {}},
            {"GET", "/other.md", std::nullopt, test::textAnswer("# Other\n\nThe other page.\n"), {}},
        });
        registry = std::make_unique<WindowRegistry>(std::nullopt, browser.services());
        tab = test::openShownTab(*registry, address(u"http://a.test/page.md"_qs), size);
        tab->focusPage();
        viewerAddress = Pantile::start(0).value_or(QString());
        EXPECT_TRUE(viewerAddress.startsWith(u"http://127.0.0.1:"));
    }
    ~StreamRig() { registry.reset(); }

    QWidget* window() const { return tab->browserWindow(); }
    quint16 port() const { return quint16(QUrl(viewerAddress).port()); }
    QString token() const { return QUrlQuery(QUrl(viewerAddress)).queryItemValue(u"k"_qs); }

    // A message at `point` of `widget` (in the window or in a dialog over
    // it), as the viewer places it.
    QJsonObject at(const QString& t, const QWidget* widget, QPoint point) const
    {
        const QPoint inWindow = window()->mapFromGlobal(widget->mapToGlobal(point));
        return {{u"t"_qs, t}, {u"x"_qs, (inWindow.x() + 0.5) / window()->width()},
            {u"y"_qs, (inWindow.y() + 0.5) / window()->height()}};
    }
    QJsonObject atCentre(const QString& t, const QWidget* widget) const
    {
        return at(t, widget, widget->rect().center());
    }

    // The window's own picture at a frame's size.
    QImage windowPicture(QSize size) const
    {
        return window()->grab().toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // The controller's answer to a GET of `route` with the token.
    std::optional<test::ParsedAnswer> get(const QByteArray& route) const
    {
        test::RawClient asking(port());
        asking.send("GET " + route + "?k=" + token().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
            + QByteArray::number(port()) + "\r\n\r\n");
        return test::parseAnswer(asking.untilClosed());
    }
    // The controller's "/state" answer.
    QJsonObject state() const
    {
        const std::optional<test::ParsedAnswer> answer = get("/state");
        return answer ? QJsonDocument::fromJson(answer->body).object() : QJsonObject();
    }
    // The streamed window's picture as "/snapshot.png" gives it.
    QImage snapshot() const
    {
        const std::optional<test::ParsedAnswer> answer = get("/snapshot.png");
        return answer && answer->status == 200 ? QImage::fromData(answer->body, "PNG") : QImage();
    }

    // Asks "/state" until it counts `count` viewers; each request runs the
    // event loop until its answer. A viewer that stops reading is dropped
    // once its frames pile up, and key frames come only every few seconds,
    // so this waits twice as long as a single event.
    bool waitForViewers(int count) const
    {
        QDeadlineTimer giveUp(viewersTimeout);
        while (!giveUp.hasExpired())
            if (state()[u"clients"_qs].toInt() == count)
                return true;
        return false;
    }
};

// Every hello names its frame size: the controller keeps the last one named for the life of the process.
QJsonObject hello(const std::optional<QString>& mode, int maxSide = 1600)
{
    QJsonObject message{{u"t"_qs, u"hello"_qs}, {u"maxSide"_qs, maxSide}};
    if (mode)
        message[u"mode"_qs] = *mode;
    return message;
}

// The picture of the next key frame after its "config", with its decoder.
struct KeyFrame {
    std::unique_ptr<test::H264Decoder> decoder;
    QImage picture;
    QJsonObject config;
};

std::optional<KeyFrame> nextKeyFrame(StreamViewer& viewer)
{
    const std::optional<QJsonObject> config = viewer.takeText(u"config"_qs);
    if (!config)
        return std::nullopt;
    const QByteArray avcC = QByteArray::fromBase64((*config)[u"description"_qs].toString().toLatin1());
    const std::optional<StreamViewer::Media> key = viewer.takeMedia();
    if (!key || key->type != 1)
        return std::nullopt;
    auto decoder = std::make_unique<test::H264Decoder>(avcC);
    const std::optional<QImage> picture = decoder->decode(key->payload);
    if (!picture)
        return std::nullopt;
    return KeyFrame{std::move(decoder), *picture, *config};
}

TEST(StreamingInAWindow, HelloInEachModeStreamsTheWindow)
{
    StreamRig rig;
    const struct {
        std::optional<QString> mode;
        int maxSide;
        bool h264;
        QSize frame;
    } cases[] = {
        {u"jpeg"_qs, 1600, false, {800, 600}},
        {u"h264"_qs, 1600, true, {800, 600}},
        // The mode is compared exactly; the size is kept within its bounds.
        {u"H264"_qs, 100, false, {480, 360}},
        {std::nullopt, 5000, false, {800, 600}},
        {u"h264"_qs, 480, true, {480, 360}},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.mode.value_or(u"(none)"_qs).toStdString() + " " + std::to_string(example.maxSide));
        StreamViewer viewer(rig.viewerAddress);
        viewer.send(hello(example.mode, example.maxSide));
        const std::optional<QJsonObject> window = viewer.takeText(u"window"_qs);
        ASSERT_TRUE(window);
        EXPECT_EQ((*window)[u"title"_qs].toString(), rig.window()->windowTitle());
        EXPECT_EQ((*window)[u"w"_qs].toDouble(), 800);
        EXPECT_EQ((*window)[u"h"_qs].toDouble(), 600);
        QImage picture;
        if (example.h264) {
            std::optional<KeyFrame> key = nextKeyFrame(viewer);
            ASSERT_TRUE(key);
            EXPECT_EQ(key->config[u"w"_qs].toInt(), example.frame.width());
            EXPECT_EQ(key->config[u"h"_qs].toInt(), example.frame.height());
            EXPECT_TRUE(key->config[u"codec"_qs].toString().startsWith(u"avc1.64"));
            picture = key->picture;
        } else {
            const std::optional<StreamViewer::Media> jpeg = viewer.takeMedia();
            ASSERT_TRUE(jpeg);
            EXPECT_EQ(jpeg->type, 3);
            picture = QImage::fromData(jpeg->payload, "JPEG");
        }
        EXPECT_EQ(picture.size(), example.frame);
        EXPECT_LT(test::meanDifference(picture, rig.windowPicture(example.frame)), frameTolerance);
    }

    // The state route speaks of the same window and its viewer.
    StreamViewer watching(rig.viewerAddress);
    ASSERT_TRUE(rig.waitForViewers(1));
    const QJsonObject state = rig.state();
    EXPECT_EQ(state[u"window"_qs].toString(), rig.window()->windowTitle());
    EXPECT_EQ(state[u"w"_qs].toInt(), 800);
    EXPECT_EQ(state[u"firstResponder"_qs].toString().isEmpty(), false);
}

// Counts the paint events a widget gets: a grab of its window paints it once.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Frames a window that has just opened may still send while it settles.
constexpr int maxSettlingFrames = 10;

TEST(StreamingInAWindow, NoFramesWhileNothingChangesAndEachChangeIsSent)
{
    StreamRig rig;
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"jpeg"_qs, 1600));
    // The window may still be settling (its page painting) when the first
    // frames go; once nothing changes, the next picture is the keep-alive, a
    // second later. Sent every tick, each would come 33 ms after the last.
    std::optional<StreamViewer::Media> last = viewer.takeMedia();
    ASSERT_TRUE(last);
    bool keptAlive = false;
    for (int frame = 0; frame < maxSettlingFrames && !keptAlive; ++frame) {
        const std::optional<StreamViewer::Media> next = viewer.takeMedia();
        ASSERT_TRUE(next);
        keptAlive = next->builtAt - last->builtAt >= 500'000u;
        last = next;
    }
    EXPECT_TRUE(keptAlive) << "a frame was sent while nothing changed";
    // Nor is the window grabbed while nothing changes: only for the next
    // keep-alive picture.
    const PaintCounter grabs(rig.window());
    const std::optional<StreamViewer::Media> keepAlive = viewer.takeMedia();
    ASSERT_TRUE(keepAlive);
    EXPECT_GE(keepAlive->builtAt - last->builtAt, 500'000u);
    EXPECT_EQ(grabs.paints, 1);

    rig.tab->addressBar()->field()->setText(u"A changed address"_qs);
    // The change comes with the next frame or the one after (one may have
    // been on its way).
    bool shown = false;
    for (int frame = 0; frame < 2 && !shown; ++frame) {
        const std::optional<StreamViewer::Media> next = viewer.takeMedia();
        ASSERT_TRUE(next);
        shown = test::meanDifference(QImage::fromData(next->payload, "JPEG"), rig.windowPicture({800, 600})) < frameTolerance;
    }
    EXPECT_TRUE(shown);
}

// A question modal to the window, opened as the program opens its sheets
// and questions: a child of the tab, a widget inside the window.
QMessageBox* openQuestion(BrowserTab* tab)
{
    auto* box = new QMessageBox(QMessageBox::Question, u"Undo Publish?"_qs,
        u"The page goes back to its version before the last publication."_qs, QMessageBox::Ok | QMessageBox::Cancel,
        tab);
    box->setDefaultButton(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}

TEST(StreamingInAWindow, AQuestionOverTheWindowIsStreamedAndAnsweredFromTheViewer)
{
    StreamRig rig;
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"jpeg"_qs));
    ASSERT_TRUE(viewer.takeMedia());
    const auto key = [](const QString& name) { return QJsonObject{{u"t"_qs, u"key"_qs}, {u"key"_qs, name}}; };
    const struct {
        const char* answer;
        std::function<QJsonObject(QMessageBox*)> message;
        QMessageBox::StandardButton chosen;
    } cases[] = {
        {"click on Cancel",
            [&rig](QMessageBox* box) { return rig.atCentre(u"click"_qs, box->button(QMessageBox::Cancel)); },
            QMessageBox::Cancel},
        {"Escape", [&key](QMessageBox*) { return key(u"Escape"_qs); }, QMessageBox::Cancel},
        {"Enter", [&key](QMessageBox*) { return key(u"Enter"_qs); }, QMessageBox::Ok},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.answer);
        const QImage without = rig.snapshot();
        const QPointer<QMessageBox> box = openQuestion(rig.tab);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        // Where the question lies over the window, in the window's picture.
        const QRect place = box->geometry().translated(-rig.window()->geometry().topLeft());
        ASSERT_TRUE(rig.window()->rect().contains(place));
        const QImage question = box->grab().toImage();
        ASSERT_GT(test::meanDifference(without.copy(place), question), frameTolerance);

        EXPECT_LT(test::meanDifference(rig.snapshot().copy(place), question), 1);
        // The next picture shows it, or the one after (one may have been on its way).
        bool shown = false;
        for (int frame = 0; frame < 2 && !shown; ++frame) {
            const std::optional<StreamViewer::Media> next = viewer.takeMedia();
            ASSERT_TRUE(next);
            const QImage picture = QImage::fromData(next->payload, "JPEG");
            shown = test::meanDifference(picture.copy(place), question) < frameTolerance;
        }
        EXPECT_TRUE(shown);

        std::optional<int> chosen;
        QObject::connect(box, &QMessageBox::finished, [&chosen](int result) { chosen = result; });
        viewer.send(example.message(box));
        EXPECT_TRUE(waitUntil([&] { return !box; }));
        EXPECT_EQ(chosen, std::optional<int>(example.chosen));
    }
}

TEST(StreamingInAWindow, KeyFrameOnRequestAfterDeltas)
{
    StreamRig rig;
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"h264"_qs, 1600));
    std::optional<KeyFrame> key = nextKeyFrame(viewer);
    ASSERT_TRUE(key);

    rig.tab->addressBar()->field()->setText(u"Changed once"_qs);
    const std::optional<StreamViewer::Media> delta = viewer.takeMedia();
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->type, 2);
    const std::optional<QImage> changed = key->decoder->decode(delta->payload);
    ASSERT_TRUE(changed);

    viewer.skipReceived();
    viewer.send({{u"t"_qs, u"keyframe"_qs}});
    // The key frame comes with its configuration first, and decodes on its own.
    std::optional<KeyFrame> asked = nextKeyFrame(viewer);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->config, key->config);
    EXPECT_LT(test::meanDifference(asked->picture, rig.windowPicture({800, 600})), frameTolerance);
}

TEST(StreamingInAWindow, FramesComeInTheOrderOfTheChanges)
{
    StreamRig rig;
    // A patch over the page that grows lighter all the time.
    QWidget patch(rig.window());
    patch.setGeometry(700, 500, 60, 40);
    patch.setAutoFillBackground(true);
    patch.show();
    patch.raise();
    int shade = 0;
    const auto paintPatch = [&patch](int value) {
        QPalette palette = patch.palette();
        palette.setColor(QPalette::Window, QColor(value, value, value));
        patch.setPalette(palette);
    };
    QTimer lighter;
    lighter.callOnTimeout([&] { paintPatch(shade = std::min(shade + 2, 250)); });
    const QPoint sample(730, 520);
    // Pictures decoded back may stray this far from the patch's shade.
    constexpr int shadeTolerance = 4;
    constexpr int frames = 8;
    for (const QString& mode : {u"jpeg"_qs, u"h264"_qs}) {
        SCOPED_TRACE(mode.toStdString());
        shade = 0;
        paintPatch(shade);
        StreamViewer viewer(rig.viewerAddress);
        viewer.send(hello(mode));
        std::unique_ptr<test::H264Decoder> decoder;
        std::vector<int> shades;
        lighter.start(10);
        while (shades.size() < frames) {
            QImage picture;
            if (mode == u"h264" && !decoder) {
                std::optional<KeyFrame> key = nextKeyFrame(viewer);
                ASSERT_TRUE(key);
                decoder = std::move(key->decoder);
                picture = key->picture;
            } else {
                const std::optional<StreamViewer::Media> next = viewer.takeMedia();
                ASSERT_TRUE(next);
                picture = mode == u"h264" ? decoder->decode(next->payload).value_or(QImage())
                                           : QImage::fromData(next->payload, "JPEG");
            }
            ASSERT_FALSE(picture.isNull());
            shades.push_back(qGray(picture.pixel(sample)));
        }
        lighter.stop();
        for (size_t i = 1; i < shades.size(); ++i)
            EXPECT_GE(shades[i], shades[i - 1] - shadeTolerance) << i;
        EXPECT_GT(shades.back(), shades.front());
    }
}

TEST(StreamingInAWindow, ClickingTheBackButtonGoesBack)
{
    StreamRig rig;
    rig.tab->open(address(u"http://a.test/other.md"_qs));
    ASSERT_TRUE(test::waitForLoad(rig.tab->model()));
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"jpeg"_qs));
    HistoryButton* back = rig.tab->toolbar()->backButton();
    ASSERT_TRUE(back->isEnabled());
    viewer.send(rig.atCentre(u"click"_qs, back));
    EXPECT_TRUE(waitUntil([&] { return rig.tab->url() == address(u"http://a.test/page.md"_qs); }));
}

// The viewer's own ‹ and › buttons send "[" and "]" with its Command key.
TEST(StreamingInAWindow, TheViewersBackAndForwardGoBackAndForward)
{
    StreamRig rig;
    rig.tab->open(address(u"http://a.test/other.md"_qs));
    ASSERT_TRUE(test::waitForLoad(rig.tab->model()));
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"jpeg"_qs));
    const auto command = [](const QString& key) {
        return QJsonObject{{u"t"_qs, u"key"_qs}, {u"key"_qs, key}, {u"mods"_qs, QJsonArray{u"cmd"_qs}}};
    };
    viewer.send(command(u"["_qs));
    ASSERT_TRUE(waitUntil([&] { return rig.tab->url() == address(u"http://a.test/page.md"_qs); }));
    viewer.send(command(u"]"_qs));
    EXPECT_TRUE(waitUntil([&] { return rig.tab->url() == address(u"http://a.test/other.md"_qs); }));
}

TEST(StreamingInAWindow, ScrollingScrollsThePage)
{
    StreamRig rig;
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"jpeg"_qs));
    LinkTextView& text = rig.tab->pageView()->textView();
    ASSERT_EQ(text.verticalScrollBar()->value(), 0);
    QJsonObject scroll = rig.atCentre(u"scroll"_qs, &text);
    scroll[u"dy"_qs] = 300.7;
    viewer.send(scroll);
    EXPECT_TRUE(waitUntil([&] { return text.verticalScrollBar()->value() > 0; }));
}

TEST(StreamingInAWindow, TypingIntoTheAddressFieldOpensThePage)
{
    StreamRig rig;
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"h264"_qs));
    QLineEdit* field = rig.tab->addressBar()->field();
    viewer.send(rig.atCentre(u"click"_qs, field));
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The text replaces what the field selected as it took the focus.
    field->selectAll();
    viewer.send({{u"t"_qs, u"text"_qs}, {u"text"_qs, u"http://a.test/other.md"_qs}});
    ASSERT_TRUE(waitUntil([&] { return field->text() == u"http://a.test/other.md"; }));
    viewer.send({{u"t"_qs, u"key"_qs}, {u"key"_qs, u"Enter"_qs}});
    EXPECT_TRUE(waitUntil([&] { return rig.tab->url() == address(u"http://a.test/other.md"_qs); }));
}

// Every size a widget is given, as its resize events tell.
class SizeLog : public QObject {
public:
    explicit SizeLog(QWidget* widget) { widget->installEventFilter(this); }

    QList<QSize> sizes;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.append(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
};

TEST(StreamingInAWindow, HostileFitsKeepTheWindowWithinItsBounds)
{
    StreamRig rig;
    // Raw frames: JSON of the tests' own making could not carry 1e400.
    test::RawClient viewer(rig.port());
    ASSERT_TRUE(viewer.upgrade("/ws?k=" + rig.token().toUtf8()));
    viewer.send(test::clientFrame(WebSocket::Opcode::text, R"({"t":"hello","mode":"jpeg"})"));
    const QSize largest(std::max(rig.window()->minimumWidth(), InputInjector::maxFitWidth), InputInjector::maxFitHeight);
    const QByteArray fits[] = {
        R"({"t":"fit","w":1,"h":1000})",
        R"({"t":"fit","w":1,"h":1e9})",
        R"({"t":"fit","w":0,"h":844})",
        R"({"t":"fit","w":-390,"h":-844})",
        R"({"t":"fit","w":390,"h":1e400})",
        R"({"t":"fit","w":1e400,"h":1e400})",
        R"({"t":"fit","w":1e300,"h":1e300})",
        R"({"t":"fit","w":1e9,"h":3.9e9})",
        R"({"t":"fit","w":1e9,"h":1})",
    };
    // Each is followed by a sound fit, which shapes the window two by three
    // once the messages before it are handled.
    const QByteArray sound = R"({"t":"fit","w":400,"h":600})";
    for (const QByteArray& fit : fits) {
        SCOPED_TRACE(fit.toStdString());
        rig.window()->resize(800, 600);
        ASSERT_TRUE(waitUntil([&] { return rig.window()->size() == QSize(800, 600); }));
        const SizeLog log(rig.window());
        viewer.send(test::clientFrame(WebSocket::Opcode::text, fit));
        viewer.send(test::clientFrame(WebSocket::Opcode::text, sound));
        ASSERT_TRUE(waitUntil([&] {
            const QSize size = rig.window()->size();
            return std::abs(size.height() * 2 - size.width() * 3) <= 2;
        }));
        for (const QSize& size : log.sizes)
            EXPECT_TRUE(size.width() <= largest.width() && size.height() <= largest.height())
                << size.width() << " by " << size.height();
        EXPECT_FALSE(viewer.isClosed());
    }
}

TEST(StreamingInAWindow, ALongTextTypesItsStartWithoutHoldingTheWindowUp)
{
    StreamRig rig;
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"jpeg"_qs));
    // A field without an input method, which takes typed text as keys.
    QLineEdit keyed(rig.window());
    keyed.setAttribute(Qt::WA_InputMethodEnabled, false);
    keyed.setGeometry(20, rig.window()->height() - 60, 300, 30);
    keyed.show();
    // One grapheme of two code units, as often as one message can carry it.
    const QString grapheme = u"e\u0301"_qs;
    const QString text = grapheme.repeated((StreamClient::maxMessageBytes - 64) / grapheme.toUtf8().size());
    const struct {
        QLineEdit* field;
        qsizetype typed;
    } cases[] = {
        {rig.tab->addressBar()->field(), InputInjector::maxTypedGraphemes},
        {&keyed, InputInjector::maxKeyedGraphemes},
    };
    for (const auto& [field, typed] : cases) {
        SCOPED_TRACE(field == &keyed ? "keys" : "input method");
        viewer.send(rig.atCentre(u"click"_qs, field));
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        field->clear();
        viewer.send({{u"t"_qs, u"text"_qs}, {u"text"_qs, text}});
        viewer.send({{u"t"_qs, u"text"_qs}, {u"text"_qs, u"!"_qs}});
        // The wait's own timer fails the test when the loop stops turning
        // for long, as 2 million key events once held it for 15 s. A full
        // field takes no "!".
        ASSERT_TRUE(waitUntil(
            [&] { return field->text().endsWith(u'!') || field->text().size() >= field->maxLength(); }));
        EXPECT_EQ(field->text(), grapheme.repeated(typed) + u'!');
    }
}

TEST(StreamingInAWindow, NoOtherPageCanFrameTheViewerPage)
{
    StreamRig rig;
    for (const QByteArray path : {"/", "/index.html"}) {
        SCOPED_TRACE(path.toStdString());
        test::RawClient asking(rig.port());
        asking.send("GET " + path + "?k=" + rig.token().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
            + QByteArray::number(rig.port()) + "\r\n\r\n");
        const std::optional<test::ParsedAnswer> answer = test::parseAnswer(asking.untilClosed());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->header("Content-Security-Policy"), "frame-ancestors 'none'");
        EXPECT_EQ(answer->header("X-Frame-Options"), "DENY");
    }
}

TEST(StreamingInAWindow, ContextMenuIsMirroredAndPickedFromTheViewer)
{
    StreamRig rig;
    StreamViewer viewer(rig.viewerAddress);
    viewer.send(hello(u"jpeg"_qs));
    LinkTextView& text = rig.tab->pageView()->textView();
    // The menu runs its own loop until it closes: the viewer picks from there.
    std::optional<QJsonObject> menu;
    viewer.onText = [&](const QJsonObject& message) {
        if (message[u"t"_qs].toString() != u"menu")
            return;
        menu = message;
        QJsonObject answer{{u"t"_qs, u"menuCancel"_qs}};
        for (const QJsonValue& item : message[u"items"_qs].toArray())
            if (item[u"title"_qs].toString() == u"Select All" && item[u"enabled"_qs].toBool())
                answer = {{u"t"_qs, u"menuPick"_qs}, {u"n"_qs, item[u"i"_qs].toInt()}};
        viewer.send(answer);
    };
    ASSERT_FALSE(text.textCursor().hasSelection());
    viewer.send(rig.atCentre(u"rightclick"_qs, &text));
    EXPECT_TRUE(waitUntil([&] { return text.textCursor().hasSelection(); })) << (menu ? QJsonDocument(*menu).toJson().toStdString() : std::string("no menu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(viewer.takeText(u"menuClosed"_qs)) << QJsonDocument(*menu).toJson().toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(StreamingInAWindow, AViewerThatNeverReadsIsDropped)
{
    StreamRig rig;
    test::RawClient stalled(rig.port());
    ASSERT_TRUE(stalled.upgrade("/ws?k=" + rig.token().toUtf8()));
    stalled.send(test::clientFrame(WebSocket::Opcode::text, R"({"t":"hello","mode":"h264"})"));
    ASSERT_TRUE(rig.waitForViewers(1));
    stalled.stopReading();
    // A page that scrolls all the time: every frame is one more for the viewer.
    QScrollBar* bar = rig.tab->pageView()->textView().verticalScrollBar();
    QTimer changing;
    changing.callOnTimeout([&] { bar->setValue(bar->value() + 7 > bar->maximum() ? 0 : bar->value() + 7); });
    changing.start(10);
    EXPECT_TRUE(rig.waitForViewers(0));
}

TEST(StreamingInAWindow, TheViewerPageInABrowserShowsAndDrivesTheWindow)
{
    if (test::HeadlessChromium::program().isEmpty())
        GTEST_SKIP() << "chromium is not installed; scripts/deps installs it with the other packages of "
                        "scripts/debian-packages.txt";
    StreamRig rig;
    rig.tab->open(address(u"http://a.test/other.md"_qs));
    ASSERT_TRUE(test::waitForLoad(rig.tab->model()));
    test::HeadlessChromium browser{QUrl(rig.viewerAddress)};
    ASSERT_TRUE(browser.isReady());
    // The page draws the window's frames at the window's proportions.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject canvas = browser.evaluate(u"(() => { const c = document.getElementById('screen');"
                                                         " return { w: c.width, h: c.height }; })()"_qs)
                                           .toObject();
            return canvas[u"w"_qs].toInt() > 0 && canvas[u"w"_qs].toInt() * 3 == canvas[u"h"_qs].toInt() * 4;
        },
        test::taskTimeout));

    // A click on the back button's place in the page goes back in the window.
    const QJsonObject click = rig.atCentre(u"click"_qs, rig.tab->toolbar()->backButton());
    const QJsonObject point = browser.evaluate(u"(() => { const r = document.getElementById('screen')"
                                                ".getBoundingClientRect(); return { x: r.left + %1 * r.width,"
                                                " y: r.top + %2 * r.height }; })()"_qs.arg(click[u"x"_qs].toDouble())
                                                   .arg(click[u"y"_qs].toDouble()))
                                  .toObject();
    for (const QString& type : {u"mousePressed"_qs, u"mouseReleased"_qs})
        browser.command(u"Input.dispatchMouseEvent"_qs,
            {{u"type"_qs, type}, {u"x"_qs, point[u"x"_qs]}, {u"y"_qs, point[u"y"_qs]}, {u"button"_qs, u"left"_qs},
                {u"clickCount"_qs, 1}});
    EXPECT_TRUE(waitUntil([&] { return rig.tab->url() == address(u"http://a.test/page.md"_qs); }));
}

}  // namespace
}  // namespace verrin
