// Window capture and the two picture formats on their own: frame sizes,
// the window composited with its dialogs, the choice of window, H.264 and
// JPEG decoded back, the frame pipeline's order, the window sizes a viewer's
// "fit" gives and the part of a viewer's text that one message types.

#include "streaming/FramePipeline.h"
#include "streaming/H264Encoder.h"
#include "streaming/InputInjector.h"
#include "streaming/JPEGEncoding.h"
#include "streaming/ViewerMessages.h"
#include "streaming/WindowRenderer.h"

#include "tests/streaming/StreamViewer.h"
#include "tests/support/AsyncTest.h"

#include <QDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace verrin;
using namespace verrin::test;

namespace {

// Four coloured quarters over a grey ramp: a swapped channel, a wrong
// colour range or a misplaced quarter all show.
QImage colouredFrame(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, size.width(), 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(image.rect(), ramp);
    const int w = size.width() / 2;
    const int h = size.height() / 3;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, w, h, QColor(30, 200, 40));
    painter.fillRect(0, 2 * h, w, h, QColor(30, 40, 210));
    painter.fillRect(w, 2 * h, w, h, QColor(240, 220, 20));
    return image;
}

// A grey picture of one shade.
QImage greyFrame(int shade)
{
    QImage image(QSize(320, 240), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(shade, shade, shade));
    return image;
}

// A shown window of `size` filled with `colour`.
std::unique_ptr<QWidget> paintedWindow(QSize size, QColor colour, QWidget* parent = nullptr)
{
    auto window = std::make_unique<QWidget>(parent, parent ? Qt::Dialog : Qt::Window);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->resize(size);
    return window;
}

}  // namespace

TEST(WindowRenderer, FrameSizes)
{
    const struct {
        QSize source;
        int maxSide;
        QSize frame;
    } cases[] = {
        {{2880, 1800}, 1600, {1600, 1000}},
        {{801, 601}, 1600, {800, 600}},
        {{1, 1}, 1600, {2, 2}},
        {{800, 600}, 480, {480, 360}},
        {{1000, 3000}, 1600, {532, 1600}},
    };
    for (const auto& example : cases)
        EXPECT_EQ(WindowRenderer::frameSize(example.source, example.maxSide), example.frame) << example.source.width();
}

TEST(WindowRenderer, FramesScaleAndCountChanges)
{
    WindowRenderer renderer;
    renderer.setMaxSide(480);
    const QImage picture = colouredFrame({960, 640});
    const std::optional<WindowRenderer::Frame> first = renderer.renderFrame(picture);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->changed);
    EXPECT_EQ(first->image.size(), QSize(480, 320));
    EXPECT_LT(meanDifference(first->image, picture.scaled(480, 320, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 3);

    const std::optional<WindowRenderer::Frame> again = renderer.renderFrame(picture);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->changed);

    QImage touched = picture;
    touched.setPixelColor(500, 300, Qt::magenta);
    touched.setPixelColor(501, 300, Qt::magenta);
    EXPECT_TRUE(renderer.renderFrame(touched)->changed);
    EXPECT_FALSE(renderer.renderFrame(touched)->changed);
    renderer.forgetPrevious();
    EXPECT_TRUE(renderer.renderFrame(touched)->changed);
    EXPECT_TRUE(renderer.renderFrame(picture.copy(0, 0, 900, 640))->changed);
    EXPECT_FALSE(renderer.renderFrame(QImage()));
}

TEST(WindowRenderer, CompositesWindowModalDialogsAndLeavesHiddenChildrenOut)
{
    const auto window = paintedWindow({400, 300}, Qt::blue);
    window->move(100, 100);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto sheet = paintedWindow({100, 80}, Qt::red, window.get());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setGeometry(QRect(window->mapToGlobal(QPoint(200, 150)), sheet->size()));
    sheet->show();
    const auto hidden = paintedWindow({100, 80}, Qt::green, window.get());
    hidden->setGeometry(QRect(window->mapToGlobal(QPoint(20, 20)), hidden->size()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));

    EXPECT_EQ(WindowRenderer::overlays(window.get()), QList<QWidget*>{sheet.get()});
    const QImage composite = WindowRenderer::compositeWindow(window.get());
    ASSERT_EQ(composite.size(), QSize(400, 300));
    EXPECT_EQ(composite.pixelColor(250, 190), QColor(Qt::red));
    EXPECT_EQ(composite.pixelColor(190, 140), QColor(Qt::blue));
    EXPECT_EQ(composite.pixelColor(50, 50), QColor(Qt::blue));

    // The dialog takes the input at its place; elsewhere the window does.
    const InputInjector::Hit onSheet = InputInjector::overlayHit(window.get(), QPoint(210, 160));
    EXPECT_EQ(onSheet.widget, sheet.get());
    EXPECT_EQ(onSheet.point, QPoint(10, 10));
    EXPECT_EQ(InputInjector::overlayHit(window.get(), QPoint(50, 50)).widget, window.get());

    // A question of the dialog's own, a child of a widget inside it, lies
    // over it, in the picture and for the input.
    QWidget inside(sheet.get());
    inside.setGeometry(10, 10, 40, 30);
    inside.show();
    const auto question = paintedWindow({40, 30}, Qt::yellow, &inside);
    question->setWindowModality(Qt::WindowModal);
    question->setGeometry(QRect(window->mapToGlobal(QPoint(220, 160)), question->size()));
    question->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question.get()));
    EXPECT_EQ(WindowRenderer::overlays(window.get()), (QList<QWidget*>{sheet.get(), question.get()}));
    EXPECT_EQ(WindowRenderer::compositeWindow(window.get()).pixelColor(230, 170), QColor(Qt::yellow));
    const InputInjector::Hit onQuestion = InputInjector::overlayHit(window.get(), QPoint(225, 165));
    EXPECT_EQ(onQuestion.widget, question.get());
    EXPECT_EQ(onQuestion.point, QPoint(5, 5));
    EXPECT_EQ(InputInjector::keyTarget(window.get()), question.get());

    // A window-modal dialog is never streamed on its own.
    sheet->activateWindow();
    EXPECT_EQ(WindowRenderer::targetWindow(), window.get());
}

TEST(WindowRenderer, StreamsTheWindowAToolBelongsTo)
{
    const auto window = paintedWindow({300, 200}, Qt::blue);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto tool = std::make_unique<QWidget>(window.get(), Qt::Tool);
    tool->resize(100, 100);
    tool->show();
    tool->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tool.get()));
    EXPECT_EQ(WindowRenderer::targetWindow(), window.get());
    window->hide();
    EXPECT_EQ(WindowRenderer::targetWindow(), nullptr);
}

TEST(H264Encoder, FramesDecodeBackWithTheirColours)
{
    H264Encoder encoder;
    const QImage picture = colouredFrame({640, 360});
    std::optional<H264Encoder::Output> key = encoder.encode(picture, 1, true);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->isKeyframe);
    ASSERT_TRUE(key->avcC);
    EXPECT_EQ(key->width, 640);
    EXPECT_EQ(key->height, 360);
    // Version 1, High profile, 4-byte lengths, one SPS.
    EXPECT_EQ(quint8(key->avcC->at(0)), 1);
    EXPECT_EQ(quint8(key->avcC->at(1)), 100);
    EXPECT_EQ(quint8(key->avcC->at(4)), 0xFF);
    EXPECT_EQ(quint8(key->avcC->at(5)), 0xE1);
    EXPECT_TRUE(codecString(*key->avcC).startsWith(u"avc1.64"));

    H264Decoder decoder(*key->avcC);
    const std::optional<QImage> decoded = decoder.decode(key->data);
    ASSERT_TRUE(decoded);
    EXPECT_LT(meanDifference(*decoded, picture), 4);
    EXPECT_LT(meanDifference(decoded->copy(0, 0, 320, 120), picture.copy(0, 0, 320, 120)), 6);

    // Deltas follow without their own configuration; a key frame comes when asked for.
    QImage changed = picture;
    QPainter(&changed).fillRect(100, 150, 200, 40, Qt::white);
    const std::optional<H264Encoder::Output> delta = encoder.encode(changed, 2, false);
    ASSERT_TRUE(delta);
    EXPECT_FALSE(delta->isKeyframe);
    EXPECT_FALSE(delta->avcC);
    const std::optional<QImage> decodedDelta = decoder.decode(delta->data);
    ASSERT_TRUE(decodedDelta);
    EXPECT_LT(meanDifference(*decodedDelta, changed), 4);
    const std::optional<H264Encoder::Output> asked = encoder.encode(changed, 3, true);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->isKeyframe);
    EXPECT_EQ(asked->avcC, key->avcC);
}

TEST(H264Encoder, ANewSizeStartsANewStream)
{
    H264Encoder encoder;
    ASSERT_TRUE(encoder.encode(colouredFrame({640, 360}), 1, true));
    EXPECT_FALSE(encoder.encode(colouredFrame({641, 360}), 2, false));
    const std::optional<H264Encoder::Output> resized = encoder.encode(colouredFrame({320, 240}), 3, false);
    ASSERT_TRUE(resized);
    EXPECT_TRUE(resized->isKeyframe);
    EXPECT_EQ(encoder.size(), QSize(320, 240));
    H264Decoder decoder(*resized->avcC);
    const std::optional<QImage> decoded = decoder.decode(resized->data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(320, 240));
}

TEST(FramePipeline, FramesComeInTheirGrabsOrderAndNoneAfterTheEnd)
{
    using Clock = std::chrono::steady_clock;
    QObject context;
    std::vector<Clock::time_point> grabs;
    std::vector<int> shades;
    std::vector<bool> keys;
    std::unique_ptr<H264Decoder> decoder;
    bool ended = false;
    int afterTheEnd = 0;
    auto pipeline = std::make_unique<FramePipeline>(&context, [&](FramePipeline::Result result) {
        afterTheEnd += ended;
        ASSERT_TRUE(result.h264);
        grabs.push_back(result.grabbedAt);
        keys.push_back(result.h264->isKeyframe);
        if (result.h264->avcC)
            decoder = std::make_unique<H264Decoder>(*result.h264->avcC);
        ASSERT_TRUE(decoder);
        const std::optional<QImage> decoded = decoder->decode(result.h264->data);
        ASSERT_TRUE(decoded);
        shades.push_back(qGray(decoded->pixel(160, 120)));
    });
    // Pictures come faster than they are encoded: the ones that wait are
    // replaced by newer ones, the first one's wish for a key frame with them.
    constexpr int pictures = 30;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < pictures; ++i) {
        FramePipeline::Job job;
        job.composite = greyFrame(40 + 6 * i);
        job.grabbedAt = start + std::chrono::milliseconds(i);
        job.h264 = true;
        job.wantKey = i == 0;
        pipeline->submit(std::move(job));
        if (i % 3 == 0)
            QCoreApplication::processEvents();
    }
    // The last picture is never replaced.
    const Clock::time_point lastGrab = start + std::chrono::milliseconds(pictures - 1);
    ASSERT_TRUE(waitUntil([&] { return !grabs.empty() && grabs.back() == lastGrab; }));
    ASSERT_FALSE(keys.empty());
    EXPECT_TRUE(keys.front());
    EXPECT_TRUE(std::is_sorted(grabs.begin(), grabs.end()));
    EXPECT_EQ(std::adjacent_find(grabs.begin(), grabs.end()), grabs.end());
    // The pictures decoded back are each lighter than the last.
    for (size_t i = 1; i < shades.size(); ++i)
        EXPECT_GT(shades[i], shades[i - 1]) << i;

    // A picture still being encoded when the pipeline ends gives no result.
    FramePipeline::Job last;
    last.composite = greyFrame(250);
    last.h264 = true;
    pipeline->submit(std::move(last));
    pipeline.reset();
    ended = true;
    QCoreApplication::processEvents();
    EXPECT_EQ(afterTheEnd, 0);
}

TEST(JPEGEncoding, PicturesDecodeBack)
{
    const QImage picture = colouredFrame({640, 360});
    const std::optional<QByteArray> jpeg = encodeJPEG(picture, streamJPEGQuality);
    ASSERT_TRUE(jpeg);
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    EXPECT_LT(meanDifference(decoded, picture), 4);
    EXPECT_FALSE(encodeJPEG(QImage(), streamJPEGQuality));
}

TEST(InputInjector, FitSizes)
{
    const struct {
        QSizeF viewer;
        int minimumWidth;
        std::optional<QSize> window;
    } cases[] = {
        {{390, 844}, 500, QSize(663, 1435)},
        {{1000, 500}, 0, QSize(1200, 600)},
        {{200, 400}, 500, QSize(500, 1000)},
        {{0, 844}, 0, std::nullopt},
        {{390, -1}, 0, std::nullopt},
        // Hostile shapes: a tall sliver once made a window of 640 by 640,000
        // points, and taller ones overflowed its height.
        {{1, 1000}, 640, std::nullopt},
        {{1, 1e9}, 640, std::nullopt},
        {{390, 1e9}, 0, std::nullopt},
        {{1e9, 390}, 0, std::nullopt},
        {{99, 200}, 0, std::nullopt},
        {{-390, -844}, 0, std::nullopt},
        {{std::nan(""), 844}, 0, std::nullopt},
        {{390, std::numeric_limits<double>::infinity()}, 0, std::nullopt},
        {{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}, 0, std::nullopt},
        // Huge sides of a sound shape keep to the widest and tallest window.
        {{1e300, 1e300}, 0, QSize(1200, 1200)},
        {{1e9, 4e9}, 0, QSize(1200, 2400)},
        {{400, 1600}, 0, QSize(680, 2400)},
        {{400, 400}, 3000, QSize(3000, 2400)},
    };
    for (const auto& example : cases)
        EXPECT_EQ(InputInjector::fitSize(example.viewer, example.minimumWidth), example.window)
            << example.viewer.width() << " by " << example.viewer.height();
}

TEST(InputInjector, TypedTextKeepsWholeGraphemesWithinItsBounds)
{
    // "e" with a combining acute accent, and a face: one grapheme each, of
    // two code units.
    const QString accented = u"e\u0301"_qs;
    const QString face = u"\U0001F600"_qs;
    const struct {
        QString text;
        qsizetype maxGraphemes;
        qsizetype maxLength;
        QString typed;
    } cases[] = {
        {u"abc"_qs, 5, 10, u"abc"_qs},
        {u"abcdef"_qs, 3, 10, u"abc"_qs},
        {accented + accented + u"x"_qs, 2, 10, accented + accented},
        {accented + accented, 5, 3, accented},
        {u"a"_qs + face + u"b"_qs, 5, 2, u"a"_qs},
        {face + face, 5, 4, face + face},
        // A grapheme longer than the bound is left out whole.
        {u"e"_qs + QString(20, QChar(0x0301)), 5, 10, QString()},
        {QString(), 5, 10, QString()},
    };
    for (const auto& example : cases)
        EXPECT_EQ(InputInjector::typedText(example.text, example.maxGraphemes, example.maxLength), example.typed)
            << example.text.toStdString() << " within " << example.maxGraphemes << " and " << example.maxLength;
}
