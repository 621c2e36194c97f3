// A shared page's picture: fetched from loopback servers within its bounds
// (status, announced and received size, time, redirects), and made into a PNG
// thumbnail that is bounded from the file's header, scaled and upright.

#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/sharing/SharedPicture.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestPictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

constexpr qint64 twelveMiB = 12 * 1024 * 1024;

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A large picture that is cheap to make and to decode: one bit a pixel.
QByteArray largePNG(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    return encoded(image, "PNG");
}

// A JPEG stored 40 × 20, red on the left and blue on the right, whose Exif
// orientation (6) says to show it turned a quarter clockwise: upright it is
// 20 × 40, red at the top.
QByteArray sidewaysJPEG()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixelColor(x, y, Qt::red);
    QByteArray jpeg = encoded(image, "JPEG");
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0\x2a\0\0\0\x08", 8)
        + QByteArray("\0\x01", 2) + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray(4, '\0');
    const qsizetype length = exif.size() + 2;
    const QByteArray segment
        = QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif;
    jpeg.insert(2, segment);
    return jpeg;
}

std::optional<QImage> decoded(const std::optional<QByteArray>& png)
{
    if (!png || !png->startsWith("\x89PNG"))
        return std::nullopt;
    return QImage::fromData(*png, "PNG");
}

struct PictureRig {
    test::LoopbackServer server;
    test::LoopbackProxy proxy;
    std::unique_ptr<PageSession> session;

    PictureRig()
    {
        proxy.map(u"a.test"_qs, server);
        PageSession::Options options;
        options.proxy = proxy.networkProxy();
        session = std::make_unique<PageSession>(options);
    }
    ~PictureRig()
    {
        // Transfers that were given up on end on the loop's next turns.
        QTest::qWait(100);
    }

    std::optional<QByteArray> fetch(const QString& address, std::chrono::milliseconds timeout
        = SharedPicture::requestTimeout)
    {
        std::optional<std::optional<QByteArray>> png
            = test::runTask(SharedPicture::fetchPNG(*URL::parse(address), *session, timeout), timeout * 2);
        return png ? *png : std::nullopt;
    }
};

test::Answer pictureAnswer(QByteArray body, QByteArray type = "image/png")
{
    return test::textAnswer(std::move(body), type);
}

struct FetchCase {
    const char* name;
    test::Answer answer;
    // The PNG's size, or none for no picture.
    std::optional<QSize> size;
};

class SharedPictureFetch : public testing::TestWithParam<FetchCase> {};

TEST_P(SharedPictureFetch, GivesAPictureOnlyForAWholeAnswerWithinItsBounds)
{
    PictureRig rig;
    rig.server.setRoutes({test::route("/picture", GetParam().answer)});
    const std::optional<QImage> image = decoded(rig.fetch(u"http://a.test/picture"_qs));
    ASSERT_EQ(image.has_value(), GetParam().size.has_value());
    if (image) {
        EXPECT_EQ(image->size(), *GetParam().size);
    }
}

test::Answer withStatus(int status)
{
    test::Answer answer = pictureAnswer(test::pngBytes(40, 30));
    answer.status = status;
    return answer;
}

test::Answer chunked(QByteArray body)
{
    test::Answer answer = pictureAnswer(std::move(body));
    answer.mode = test::BodyMode::chunked;
    answer.pieceSize = 256 * 1024;
    return answer;
}

INSTANTIATE_TEST_SUITE_P(Answers, SharedPictureFetch,
    testing::Values(FetchCase{"png", pictureAnswer(test::pngBytes(40, 30)), QSize(40, 30)},
        FetchCase{"jpegWithoutType", pictureAnswer(sidewaysJPEG(), "application/octet-stream"), QSize(20, 40)},
        FetchCase{"notModified", withStatus(304), std::nullopt},
        FetchCase{"partial", withStatus(206), std::nullopt},
        FetchCase{"notFound", withStatus(404), std::nullopt},
        FetchCase{"html", test::textAnswer("<p>no picture</p>", "text/html"), std::nullopt},
        // 10 MiB of picture and padding after it: still within the bound.
        FetchCase{"tenMiBUnannounced",
            chunked(test::pngBytes(40, 30).leftJustified(SharedPicture::maxBodyBytes, '\0')), QSize(40, 30)},
        FetchCase{"twelveMiBUnannounced", chunked(test::pngBytes(40, 30).leftJustified(twelveMiB, '\0')),
            std::nullopt}),
    test::ByCaseName());

TEST(SharedPicture, ATwelveMiBAnnouncedLengthIsRefusedBeforeTheBodyIsRead)
{
    PictureRig rig;
    test::Answer answer = pictureAnswer(test::pngBytes(40, 30).leftJustified(twelveMiB, '\0'));
    // Sent slowly enough that reading it all would take minutes.
    answer.mode = test::BodyMode::slow;
    answer.pieceSize = 4096;
    answer.pieceInterval = std::chrono::milliseconds(50);
    rig.server.setRoutes({test::route("/large", answer)});

    EXPECT_FALSE(rig.fetch(u"http://a.test/large"_qs));
    EXPECT_TRUE(test::waitUntil([&] { return rig.server.unfinishedAnswers() == 1; }));
}

TEST(SharedPicture, ASilentServerGivesNothingAtTheDeadline)
{
    PictureRig rig;
    test::Answer silent = pictureAnswer(test::pngBytes(40, 30));
    silent.gate = std::make_shared<test::AnswerGate>();
    rig.server.setRoutes({test::route("/silent", silent)});

    EXPECT_FALSE(rig.fetch(u"http://a.test/silent"_qs, std::chrono::milliseconds(300)));
    EXPECT_EQ(rig.server.requests().size(), 1);
    silent.gate->open();
}

TEST(SharedPicture, ARedirectIsFollowedToThePicture)
{
    PictureRig rig;
    rig.server.setRoutes({test::route("/moved", test::redirectTo("/picture.png")),
        test::route("/picture.png", pictureAnswer(test::pngBytes(40, 30)))});
    const std::optional<QImage> image = decoded(rig.fetch(u"http://a.test/moved"_qs));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));
}

TEST(SharedPicture, OnlyWebAddressesAreAskedFor)
{
    PictureRig rig;
    const QString png = QString::fromLatin1(test::pngBytes(4, 4).toBase64());
    for (const QString& address : {u"data:image/png;base64,"_qs + png, u"file:///tmp/picture.png"_qs})
        EXPECT_FALSE(rig.fetch(address)) << address.toStdString();
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

struct ThumbnailCase {
    const char* name;
    std::function<QByteArray()> data;
    std::optional<QSize> size;
};

class PNGThumbnail : public testing::TestWithParam<ThumbnailCase> {
protected:
    // The program's page pictures allow Qt's decoders 512 MB, more than
    // 8000 × 7000 needs: only the header check refuses that picture.
    void SetUp() override { QImageReader::setAllocationLimit(512); }
    void TearDown() override { QImageReader::setAllocationLimit(saved); }

private:
    int saved = QImageReader::allocationLimit();
};

TEST_P(PNGThumbnail, IsBoundedByTheHeaderAndScaledDown)
{
    const std::optional<QImage> image = decoded(pngThumbnail(GetParam().data(), SharedPicture::thumbnailSide));
    ASSERT_EQ(image.has_value(), GetParam().size.has_value());
    if (image) {
        EXPECT_EQ(image->size(), *GetParam().size);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PNGThumbnail,
    testing::Values(ThumbnailCase{"small", [] { return test::pngBytes(40, 30); }, QSize(40, 30)},
        // 49,000,000 pixels: within the bound, scaled to the longest side.
        ThumbnailCase{"sevenThousandSquare", [] { return largePNG(7000, 7000); }, QSize(1200, 1200)},
        ThumbnailCase{"wide", [] { return largePNG(6000, 1500); }, QSize(1200, 300)},
        // 56,000,000 pixels: refused from the header, though Qt would decode it.
        ThumbnailCase{"eightThousandBySeven", [] { return largePNG(8000, 7000); }, std::nullopt},
        ThumbnailCase{"text", [] { return QByteArray("not a picture"); }, std::nullopt},
        // A format Qt reads but pages never show.
        ThumbnailCase{"xpm",
            [] {
                QImage image(4, 4, QImage::Format_RGB32);
                image.fill(Qt::red);
                return encoded(image, "XPM");
            },
            std::nullopt}),
    test::ByCaseName());

TEST(SharedPicture, ASevenThousandSquarePictureIsFetchedAsTwelveHundredSquare)
{
    PictureRig rig;
    rig.server.setRoutes({test::route("/large.png", pictureAnswer(largePNG(7000, 7000)))});
    const std::optional<QImage> image = decoded(rig.fetch(u"http://a.test/large.png"_qs));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(1200, 1200));
}

TEST(SharedPicture, AnOrientationTaggedPhotoComesOutUpright)
{
    const std::optional<QImage> image = decoded(pngThumbnail(sidewaysJPEG(), SharedPicture::thumbnailSide));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(20, 40));
    EXPECT_GT(image->pixelColor(10, 5).red(), 200);
    EXPECT_GT(image->pixelColor(10, 35).blue(), 200);
}

}  // namespace
}  // namespace verrin
