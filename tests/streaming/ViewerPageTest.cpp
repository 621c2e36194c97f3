// The viewer page in a real browser (Debian's headless Chromium) against the
// real server, with the test sending the frames and control messages that
// the streaming controller would send.

#include "streaming/ViewerMessages.h"

#include "tests/streaming/HeadlessChromium.h"
#include "tests/streaming/PCMVideo.h"
#include "tests/streaming/StreamFixtures.h"
#include "tests/support/AsyncTest.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// Starting the browser and loading the viewer's page, under a busy machine.
constexpr std::chrono::milliseconds browserTimeout = taskTimeout;

QByteArray jpegOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

QJsonObject object(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// What the page's canvas holds: its size, and how much of it is near the colour given.
QJsonObject canvasState(HeadlessChromium& browser, QColor colour)
{
    return browser.evaluate(uR"(((r, g, b) => {
  const canvas = document.getElementById('screen');
  if (!canvas.width) return { w: 0 };
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let near = 0;
  for (let i = 0; i < data.length; i += 4)
    if (Math.abs(data[i] - r) < 40 && Math.abs(data[i + 1] - g) < 40 && Math.abs(data[i + 2] - b) < 40) ++near;
  return { w: canvas.width, h: canvas.height, near: near / (canvas.width * canvas.height) };
})(%1, %2, %3))"_qs.arg(colour.red()).arg(colour.green()).arg(colour.blue()))
        .toObject();
}

// Waits until the canvas is `size` and nearly all of it `colour`.
bool showsPicture(HeadlessChromium& browser, QSize size, QColor colour)
{
    return waitUntil(
        [&] {
            const QJsonObject state = canvasState(browser, colour);
            return state[u"w"_qs].toInt() == size.width() && state[u"h"_qs].toInt() == size.height()
                && state[u"near"_qs].toDouble() > 0.95;
        },
        browserTimeout);
}

// The first message named `t` the viewers sent, taken from the list, once it
// has come: the page sends some messages at its next animation frame, so
// their order among others is not fixed.
QJsonObject take(StreamHarness& harness, const QString& t)
{
    qsizetype found = -1;
    const auto named = [&] {
        for (qsizetype i = 0; i < harness.messages.size() && found < 0; ++i)
            if (object(harness.messages[i])[u"t"_qs] == t)
                found = i;
        return found >= 0;
    };
    if (!waitUntil(named, browserTimeout)) {
        ADD_FAILURE() << "no " << t.toStdString() << " among " << harness.messages.join(u'\n').toStdString();
        return {};
    }
    return object(harness.messages.takeAt(found));
}

InputMessage takeInput(StreamHarness& harness, const QString& t)
{
    const QJsonObject message = take(harness, t);
    const std::optional<InputMessage> decoded = decodeInputMessage(QJsonDocument(message).toJson());
    EXPECT_TRUE(decoded) << t.toStdString();
    return decoded.value_or(InputMessage{});
}

const QString canvasCentre = uR"((() => {
  const rect = document.getElementById('screen').getBoundingClientRect();
  return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
})())"_qs;

void mouse(HeadlessChromium& browser, const QString& type, double x, double y)
{
    browser.command(u"Input.dispatchMouseEvent"_qs,
        {{u"type"_qs, type}, {u"x"_qs, x}, {u"y"_qs, y}, {u"button"_qs, u"left"_qs}, {u"clickCount"_qs, 1}});
}

void key(HeadlessChromium& browser, const QString& name, const QString& code, int keyCode, const QString& text = {})
{
    QJsonObject down{{u"type"_qs, text.isEmpty() ? u"rawKeyDown"_qs : u"keyDown"_qs}, {u"key"_qs, name},
        {u"code"_qs, code}, {u"windowsVirtualKeyCode"_qs, keyCode}};
    if (!text.isEmpty())
        down.insert(u"text"_qs, text);
    browser.command(u"Input.dispatchKeyEvent"_qs, down);
    browser.command(u"Input.dispatchKeyEvent"_qs,
        {{u"type"_qs, u"keyUp"_qs}, {u"key"_qs, name}, {u"code"_qs, code}, {u"windowsVirtualKeyCode"_qs, keyCode}});
}


}  // namespace

TEST(ViewerPage, ShowsFramesAndSendsInputInARealBrowser)
{
    if (HeadlessChromium::program().isEmpty())
        GTEST_SKIP() << "chromium is not installed; scripts/deps installs it with the other packages of "
                        "scripts/debian-packages.txt";
    StreamHarness harness;
    HeadlessChromium browser(QUrl(u"http://127.0.0.1:%1/?k=%2"_qs.arg(harness.port()).arg(testToken)));
    ASSERT_TRUE(browser.isReady());

    // The page connects with the token from its address and says hello.
    const QJsonObject hello = take(harness, u"hello"_qs);
    // A viewport of 800 by 600 CSS pixels at a pixel ratio of 1, raised to the least side asked for.
    EXPECT_EQ(hello[u"maxSide"_qs], 1100);
    // Loaded from this computer the page is a secure context, where the
    // browser's video decoder serves it if there is one.
    const bool h264 = hello[u"mode"_qs] == u"h264"_qs;
    EXPECT_EQ(browser.evaluate(u"'VideoDecoder' in window && isSecureContext"_qs).toBool(), h264);
    EXPECT_EQ(browser.evaluate(u"localStorage.getItem('pantile.k')"_qs), testToken);
    EXPECT_EQ(browser.evaluate(u"document.getElementById('manifest').href"_qs),
        u"http://127.0.0.1:%1/manifest.webmanifest?k=%2"_qs.arg(harness.port()).arg(testToken));

    // It draws a JPEG frame, scaled to fit its viewport.
    ASSERT_EQ(harness.clients.size(), 1);
    const std::shared_ptr<StreamClient> viewer = harness.clients[0];
    viewer->sendText(windowMessage(u"Streamed page"_qs, 800, 600, u"verrin"_qs));
    const QColor red(200, 40, 40);
    const QByteArray picture = mediaFrame(MediaType::jpeg, jpegOf({320, 240}, red));
    viewer->sendFrame(WebSocket::encodeFrame(WebSocket::Opcode::binary, picture), StreamClient::Counted::yes);
    EXPECT_TRUE(showsPicture(browser, {320, 240}, red));
    EXPECT_EQ(browser.evaluate(u"document.title"_qs), u"Streamed page \u00B7 Pantile"_qs);
    EXPECT_EQ(browser.evaluate(u"document.getElementById('screen').style.width"_qs), u"800px"_qs);

    // A click, a wheel turn and keys become input messages.
    const QJsonObject centre = browser.evaluate(canvasCentre).toObject();
    const double x = centre[u"x"_qs].toDouble();
    const double y = centre[u"y"_qs].toDouble();
    mouse(browser, u"mousePressed"_qs, x, y);
    mouse(browser, u"mouseReleased"_qs, x, y);
    browser.command(u"Input.dispatchMouseEvent"_qs,
        {{u"type"_qs, u"mouseWheel"_qs}, {u"x"_qs, x}, {u"y"_qs, y}, {u"deltaX"_qs, 0}, {u"deltaY"_qs, 120}});
    key(browser, u"ArrowLeft"_qs, u"ArrowLeft"_qs, 37);
    key(browser, u"a"_qs, u"KeyA"_qs, 65, u"a"_qs);
    const InputMessage down = takeInput(harness, u"down"_qs);
    EXPECT_NEAR(down.position().x(), 0.5, 0.01);
    EXPECT_NEAR(down.position().y(), 0.5, 0.01);
    EXPECT_EQ(down.clickCount(), 1);
    const InputMessage up = takeInput(harness, u"up"_qs);
    EXPECT_NEAR(up.position().x(), 0.5, 0.01);
    // The window is as wide as the picture is shown: one point per CSS pixel.
    const InputMessage scroll = takeInput(harness, u"scroll"_qs);
    EXPECT_EQ(scroll.scrollDistance(), QPoint(0, 120));
    EXPECT_NEAR(scroll.position().y(), 0.5, 0.01);
    EXPECT_EQ(takeInput(harness, u"key"_qs).key, u"ArrowLeft");
    EXPECT_EQ(takeInput(harness, u"text"_qs).text, u"a");
    EXPECT_TRUE(harness.messages.isEmpty()) << harness.messages.join(u'\n').toStdString();
    harness.messages.clear();

    // A tap on a touch screen is a click.
    browser.command(u"Emulation.setTouchEmulationEnabled"_qs, {{u"enabled"_qs, true}, {u"maxTouchPoints"_qs, 1}});
    browser.command(u"Input.dispatchTouchEvent"_qs,
        {{u"type"_qs, u"touchStart"_qs}, {u"touchPoints"_qs, QJsonArray{QJsonObject{{u"x"_qs, x / 2}, {u"y"_qs, y}}}}});
    browser.command(u"Input.dispatchTouchEvent"_qs, {{u"type"_qs, u"touchEnd"_qs}, {u"touchPoints"_qs, QJsonArray()}});
    const InputMessage tap = takeInput(harness, u"click"_qs);
    EXPECT_NEAR(tap.position().x(), 0.25, 0.01);
    EXPECT_EQ(tap.clickCount(), 1);
    browser.command(u"Emulation.setTouchEmulationEnabled"_qs, {{u"enabled"_qs, false}});

    // A mirrored menu is an action sheet whose items can be chosen.
    viewer->sendText(menuMessage(u"Edit"_qs,
        {{0, u"Copy"_qs, true, false, false, false}, {1, {}, false, true, false, false},
            {2, u"Paste"_qs, false, false, false, false}, {3, u"Select All"_qs, true, false, true, true}}));
    const QString sheetButtons =
        u"[...document.querySelectorAll('#sheet.open #sheetCard button')].map(b => (b.disabled ? '-' : '') + b.textContent)"_qs;
    QJsonArray buttons;
    EXPECT_TRUE(waitUntil(
        [&] {
            buttons = browser.evaluate(sheetButtons).toArray();
            return !buttons.isEmpty();
        },
        browserTimeout));
    EXPECT_EQ(buttons, (QJsonArray{u"Copy"_qs, u"-Paste"_qs, u"\u2713 Select All \u203A"_qs, u"Cancel"_qs}));
    const QJsonObject choice = browser.evaluate(uR"((() => {
      const rect = document.querySelectorAll('#sheetCard button')[2].getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    })())"_qs).toObject();
    mouse(browser, u"mousePressed"_qs, choice[u"x"_qs].toDouble(), choice[u"y"_qs].toDouble());
    mouse(browser, u"mouseReleased"_qs, choice[u"x"_qs].toDouble(), choice[u"y"_qs].toDouble());
    EXPECT_EQ(take(harness, u"menuPick"_qs), (QJsonObject{{u"t"_qs, u"menuPick"_qs}, {u"n"_qs, 3}}));
    EXPECT_EQ(browser.evaluate(u"document.getElementById('sheet').classList.contains('open')"_qs), false);

    // A connection that ends is opened again, with a new hello.
    viewer->close();
    take(harness, u"hello"_qs);
    EXPECT_EQ(harness.clients.size(), 2);
}

// H.264 through the browser's own video decoder: a key frame after its
// configuration, then a delta frame that refers to it.
TEST(ViewerPage, DecodesH264WhereTheBrowserHasAVideoDecoder)
{
    if (HeadlessChromium::program().isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    StreamHarness harness;
    HeadlessChromium browser(QUrl(u"http://127.0.0.1:%1/?k=%2"_qs.arg(harness.port()).arg(testToken)));
    ASSERT_TRUE(browser.isReady());
    if (take(harness, u"hello"_qs)[u"mode"_qs] != u"h264"_qs)
        GTEST_SKIP() << "this browser offers the page no H.264 decoder";
    const std::shared_ptr<StreamClient> viewer = harness.clients.at(0);
    const auto sendMedia = [&](MediaType type, const QByteArray& payload) {
        viewer->sendFrame(WebSocket::encodeFrame(WebSocket::Opcode::binary, mediaFrame(type, payload)),
            StreamClient::Counted::yes);
    };

    const QSize size(64, 48);
    PCMVideo video(size);
    const QColor blue(40, 40, 200), green(40, 200, 40);
    // Before its configuration, and then before a key frame, frames are dropped.
    sendMedia(MediaType::keyFrame, video.keyFrame(green));
    viewer->sendText(configMessage(video.avcC(), size.width(), size.height()));
    sendMedia(MediaType::deltaFrame, video.deltaFrame(green));
    sendMedia(MediaType::keyFrame, video.keyFrame(blue));
    EXPECT_TRUE(showsPicture(browser, size, blue));
    sendMedia(MediaType::deltaFrame, video.deltaFrame(green));
    EXPECT_TRUE(showsPicture(browser, size, green));
    EXPECT_EQ(browser.evaluate(u"document.getElementById('screen').style.width"_qs), u"800px"_qs);
    // The decoder took every frame it was given without asking for a key frame.
    EXPECT_TRUE(harness.messages.isEmpty()) << harness.messages.join(u'\n').toStdString();
}
