#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/rendering/ImageCache.h"
#include "tests/fonts/FontBuilder.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TestPictures.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace verrin;
using namespace verrin::test;

namespace {

constexpr SVGImage::EmbeddedFonts noFonts = SVGImage::EmbeddedFonts::ignored;

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A small PNG whose header claims a far larger picture.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = pngBytes(4, 4);
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    qToBigEndian(crc32(QByteArrayView(bytes).sliced(12, 17)), bytes.data() + 29);
    return bytes;
}

Answer pictureAnswer(QByteArray body, int status = 200)
{
    Answer answer = textAnswer(std::move(body), "image/png");
    answer.status = status;
    return answer;
}

URL urlOf(const LoopbackServer& server, QStringView path)
{
    return *URL::parse(server.url(path).toString());
}

struct Cache {
    PageSession session{PageSession::Options{}};
    PageSession tokenSession{PageSession::Options{}};
    ImageCache cache{session, tokenSession};

    std::optional<QImage> load(const URL& url, const std::optional<QString>& origin)
    {
        bool done = false;
        std::optional<QImage> result;
        cache.load(url, origin, [&](std::optional<QImage> image) {
            result = std::move(image);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }
};

}  // namespace

TEST(ImageCache, OneFetchPerAddressForEveryAttachmentShowingIt)
{
    LoopbackServer server({route("/p.png", pictureAnswer(pngBytes(20, 10)))});
    Cache cache;
    const URL url = urlOf(server, u"/p.png");
    int finished = 0;
    for (int i = 0; i < 3; ++i)
        cache.cache.load(url, std::nullopt, [&](std::optional<QImage> image) {
            EXPECT_TRUE(image);
            ++finished;
        });
    EXPECT_TRUE(cache.cache.isLoading(url));
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));
    EXPECT_EQ(server.requests().size(), 1);
    const auto cached = cache.cache.cachedImage(url, std::nullopt);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), QSize(20, 10));
    EXPECT_TRUE(runTask(cache.cache.waitForLoads()));
}

// A long page shows one picture thousands of times; its waiters are told
// over as many turns as it takes, and a load of it meanwhile joins them.
TEST(ImageCache, EveryAttachmentOfAPictureShownThousandsOfTimesIsTold)
{
    LoopbackServer server({route("/p.png", pictureAnswer(pngBytes(20, 10)))});
    Cache cache;
    const URL url = urlOf(server, u"/p.png");
    constexpr int shown = 20'000;
    int told = 0;
    int joined = 0;
    bool idle = false;
    for (int i = 0; i < shown; ++i)
        cache.cache.load(url, std::nullopt, [&](std::optional<QImage> image) {
            EXPECT_TRUE(image);
            if (++told == 1)
                cache.cache.load(url, std::nullopt, [&](std::optional<QImage> late) {
                    EXPECT_TRUE(late);
                    ++joined;
                });
            // Until the last waiter is told, nothing waiting for all loads goes on.
            EXPECT_FALSE(idle);
        });
    const auto wait = [](ImageCache& cache, bool& idle) -> QCoro::Task<void> {
        co_await cache.waitForLoads();
        idle = true;
    }(cache.cache, idle);
    ASSERT_TRUE(waitUntil([&] { return idle; }));
    EXPECT_EQ(told, shown);
    EXPECT_EQ(joined, 1);
    EXPECT_FALSE(cache.cache.isLoading(url));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(ImageCache, WaitingForLoadsOutlastsLoadsThatEndInOneTurn)
{
    Answer slow = pictureAnswer(pngBytes(2, 2));
    slow.delay = std::chrono::milliseconds(200);
    LoopbackServer server({route("/slow.png", slow)});
    Cache cache;
    const URL slowURL = urlOf(server, u"/slow.png");
    cache.cache.load(slowURL, std::nullopt, [](std::optional<QImage>) {});
    bool idle = false;
    const auto wait = [](ImageCache& cache, bool& idle) -> QCoro::Task<void> {
        co_await cache.waitForLoads();
        idle = true;
    }(cache.cache, idle);
    // Two missing local pictures end at once, while the slow one goes on.
    for (QStringView name : {u"/nowhere/one.png", u"/nowhere/two.png"})
        cache.cache.load(*URL::parse(u"file://"_qs + name.toString()), u"file://"_qs, [](std::optional<QImage>) {});
    QCoreApplication::processEvents();
    EXPECT_FALSE(idle);
    EXPECT_TRUE(waitUntil([&] { return idle; }));
    EXPECT_TRUE(cache.cache.cachedImage(slowURL, std::nullopt));
}

TEST(ImageCache, TheTokenGoesOnlyToThePagesOrigin)
{
    const QList<Route> routes{route("/p.png", pictureAnswer(pngBytes(2, 2)))};
    LoopbackServer own(routes);
    LoopbackServer other(routes);
    Cache cache;
    const QString origin = originKey(urlOf(own, u"/"));
    cache.cache.setTokenSource([origin](const QString& asked) {
        return asked == origin ? std::optional<QString>(QStringLiteral("secret")) : std::nullopt;
    });
    EXPECT_TRUE(cache.load(urlOf(own, u"/p.png"), origin));
    EXPECT_TRUE(cache.load(urlOf(other, u"/p.png"), origin));
    ASSERT_EQ(own.requests().size(), 1);
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_EQ(own.requests()[0].header("Authorization"), QByteArray("Bearer secret"));
    EXPECT_FALSE(other.requests()[0].header("Authorization"));
}

// A local page may name anything on this computer as a picture; only a
// plain file is read. A FIFO would hold the program until something wrote to it.
TEST(ImageCache, ReadsOnlyAPlainFileAsALocalPicture)
{
    TempFolder folder;
    folder.write(u"plain.png"_qs, pngBytes(3, 3));
    const QString fifo = folder.file(u"fifo.png"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, folder.file(u"link.png"_qs)));
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"folder.png"_qs));
    Cache cache;
    const struct {
        const char* name;
        bool shown;
    } cases[] = {{"plain.png", true}, {"fifo.png", false}, {"link.png", false}, {"folder.png", false}};
    for (const auto& test : cases) {
        const URL url = *URL::parse(QUrl::fromLocalFile(folder.file(QString::fromUtf8(test.name))).toString());
        EXPECT_EQ(bool(cache.load(url, u"file://"_qs)), test.shown) << test.name;
    }
}

TEST(ImageCache, RefusesWhatCannotBeShown)
{
    LoopbackServer server({
        route("/huge.png", pictureAnswer(pngClaiming(20000, 20000))),
        route("/missing.png", pictureAnswer(pngBytes(2, 2), 404)),
        route("/page.html", textAnswer("<html>not a picture</html>", "text/html")),
    });
    Cache cache;
    for (QStringView path : {u"/huge.png", u"/missing.png", u"/page.html"}) {
        EXPECT_FALSE(cache.load(urlOf(server, path), std::nullopt)) << path.toString().toStdString();
        EXPECT_FALSE(cache.cache.cachedImage(urlOf(server, path), std::nullopt));
    }
    EXPECT_FALSE(ImageCache::decode(QByteArray(ImageCache::maxBody + 1, 'x'), noFonts));
    EXPECT_TRUE(ImageCache::decode(pngBytes(3, 3), noFonts));
}

// Qt's plugins read more formats than the web's; only the web's reach a page.
TEST(ImageCache, DecodesTheWebsPictureFormatsOnly)
{
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const struct {
        const char* format;
        bool shown;
    } cases[] = {{"png", true}, {"jpeg", true}, {"bmp", true}, {"webp", true}, {"tiff", false}, {"ppm", false},
        {"xpm", false}};
    for (const auto& test : cases) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, test.format)) << test.format;
        EXPECT_EQ(bool(ImageCache::decode(bytes, noFonts)), test.shown) << test.format;
    }
}

TEST(ImageCache, LocalPicturesOnlyForLocalPages)
{
    TempFolder folder;
    const QString path = folder.write(u"picture.png"_qs, pngBytes(3, 2));
    // A scheme is the same in any letter case.
    for (const QString& scheme : {u"file"_qs, u"FILE"_qs, u"File"_qs}) {
        SCOPED_TRACE(scheme.toStdString());
        Cache cache;
        const URL file = *URL::parse(scheme + u"://"_qs + path);
        EXPECT_FALSE(cache.load(file, QStringLiteral("https://example.com")));
        EXPECT_FALSE(cache.cache.isLoading(file));
        EXPECT_FALSE(cache.cache.cachedImage(file, QStringLiteral("https://example.com")));
        const std::optional<QImage> local = cache.load(file, u"file://"_qs);
        ASSERT_TRUE(local);
        EXPECT_EQ(local->size(), QSize(3, 2));
    }
}

// A still picture wider than it can be shown is decoded only as wide as it
// can be, at its own natural size, and costs only the pixels kept; one no
// wider, or one that moves, keeps its pixels.
TEST(ImageCache, DecodesPicturesWiderThanTheyCanBeShownAtTheWidthShown)
{
    const struct {
        const char* name;
        QByteArray body;
        QSize natural;
        QSize pixels;
    } cases[] = {
        {"wider", pngBytes(3000, 600), QSize(3000, 600), QSize(800, 160)},
        {"as wide", pngBytes(800, 600), QSize(800, 600), QSize(800, 600)},
        {"moving", gifBytes(1200, 30, {{Qt::red}, {Qt::blue}}), QSize(1200, 30), QSize(1200, 30)},
    };
    for (const auto& test : cases) {
        const auto picture = ImageCache::decode(test.body, noFonts, 800);
        ASSERT_TRUE(picture) << test.name;
        EXPECT_EQ(picture->image.size(), test.pixels) << test.name;
        EXPECT_EQ(picture->image.deviceIndependentSize().toSize(), test.natural) << test.name;
        EXPECT_EQ(ImageCache::cost(picture->image), 4 * test.pixels.width() * test.pixels.height()) << test.name;
    }
}

TEST(ImageCache, CostIsFourBytesAPixel)
{
    EXPECT_EQ(ImageCache::cost(QImage(100, 50, QImage::Format_ARGB32)), 20000);
}

// SVG pictures are read by our own engine and kept as pictures, with a
// raster at twice their size that lays out at their own size.
TEST(ImageCache, DecodesSVGPicturesWithItsOwnEngine)
{
    const QByteArray square = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                              "<rect width='40' height='30' fill='red'/></svg>";
    const struct {
        QByteArray body;
        bool shown;
    } cases[] = {
        {square, true},
        {"<?xml version='1.0'?>\n<!-- a comment -->\n" + square, true},
        {"\xEF\xBB\xBF" + square, true},
        {"<html><body><svg/></body></html>", false},
        {"not markup <svg width='4' height='4'/>", false},
        {"<svg width='4' height='4'", false},
    };
    for (const auto& test : cases) {
        const auto picture = ImageCache::decode(test.body, noFonts);
        EXPECT_EQ(bool(picture), test.shown) << test.body.constData();
        if (!picture || !test.shown)
            continue;
        ASSERT_NE(picture->vector, nullptr);
        EXPECT_EQ(picture->image.size(), QSize(80, 60));
        EXPECT_EQ(picture->image.deviceIndependentSize(), QSizeF(40, 30));
        EXPECT_EQ(picture->image.pixelColor(40, 30), QColor(Qt::red));
    }
    // Raster pictures carry no vector.
    EXPECT_EQ(ImageCache::decode(pngBytes(3, 3), noFonts)->vector, nullptr);
}

// Until pictures play, an animated one shows what its animations give at
// time 0: a set that begins at once applies, one that begins later does not.
TEST(ImageCache, ShowsAnAnimatedSVGPictureAsItStarts)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                           "<rect width='10' height='10' fill='red'><set attributeName='fill' to='lime'/></rect>"
                           "<rect x='10' width='10' height='10' fill='blue'>"
                           "<set attributeName='fill' to='red' begin='1s'/></rect></svg>";
    LoopbackServer server({route("/moving.svg", textAnswer(svg, "image/svg+xml"))});
    Cache cache;
    const URL url = urlOf(server, u"/moving.svg");
    const auto image = cache.load(url, std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelColor(5, 10), QColor(Qt::green));
    EXPECT_EQ(image->pixelColor(30, 10), QColor(Qt::blue));
    const auto vector = cache.cache.cachedVector(url, std::nullopt);
    ASSERT_NE(vector, nullptr);
    EXPECT_TRUE(vector->isAnimated());
}

TEST(ImageCache, LoadsInlineSVGFromItsDataAddress)
{
    Cache cache;
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='4'/>";
    const URL address = *URL::parse(u"data:image/svg+xml;base64,"_qs + QString::fromLatin1(svg.toBase64()));
    const auto image = cache.load(address, std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->deviceIndependentSize(), QSizeF(8, 4));
    EXPECT_NE(cache.cache.cachedVector(address, std::nullopt), nullptr);
    // A data address of a raster picture is no SVG picture.
    const URL png = *URL::parse(u"data:image/png;base64,"_qs + QString::fromLatin1(pngBytes(2, 2).toBase64()));
    ASSERT_TRUE(cache.load(png, std::nullopt));
    EXPECT_EQ(cache.cache.cachedVector(png, std::nullopt), nullptr);
}

// A picture in a page draws with the fonts it embeds only where the cache
// is told it may, and by default as the build chose (VNSVGEmbeddedFonts):
// the test font's "A" is a square.
TEST(ImageCache, SVGPicturesDrawWithTheFontsTheyEmbedOnlyWhenAllowed)
{
    const QString font = QString::fromLatin1(sfnt(smallTrueType()).toBase64());
    const QString svg = QStringLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='120'><style>@font-face { font-family: Square; "
        "src: url(data:font/ttf;base64,%1) }</style><text x='0' y='100' font-family='Square' font-size='100'>A</text>"
        "</svg>").arg(font);
    const URL address = *URL::parse(u"data:image/svg+xml;base64,"_qs + QString::fromLatin1(svg.toUtf8().toBase64()));
    // Whether the square is drawn whole: the embedded font was used.
    const auto drawsTheSquare = [&](std::optional<SVGImage::EmbeddedFonts> fonts) {
        PageSession session{PageSession::Options{}};
        PageSession tokenSession{PageSession::Options{}};
        std::optional<ImageCache> cache;
        if (fonts)
            cache.emplace(session, tokenSession, *fonts);
        else
            cache.emplace(session, tokenSession);
        bool done = false;
        std::optional<QImage> image;
        cache->load(address, std::nullopt, [&](std::optional<QImage> loaded) {
            image = std::move(loaded);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        if (!image) {
            ADD_FAILURE() << "no picture";
            return false;
        }
        // The square covers x 10 to 50 and y 60 to 100 of the picture,
        // drawn at twice its size.
        const double ratio = image->devicePixelRatio();
        int dark = 0;
        int all = 0;
        for (int y = int(62 * ratio); y < int(98 * ratio); ++y)
            for (int x = int(12 * ratio); x < int(48 * ratio); ++x, ++all)
                dark += image->pixelColor(x, y).alpha() > 200;
        EXPECT_TRUE(dark == all || dark < all * 3 / 4) << dark << " of " << all;
        return dark == all;
    };
    EXPECT_FALSE(drawsTheSquare(SVGImage::EmbeddedFonts::ignored));
    EXPECT_TRUE(drawsTheSquare(SVGImage::EmbeddedFonts::allowed));
    EXPECT_EQ(drawsTheSquare(std::nullopt), ImageCache::allowsEmbeddedSVGFonts);
}
