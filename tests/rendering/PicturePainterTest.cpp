#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/PicturePainter.h"
#include "Verrin/rendering/SharpRasters.h"
#include "tests/support/AsyncTest.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// One-unit stripes: any raster drawn smaller and stretched blurs them.
const QByteArray stripes = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                           "<rect width='20' height='10' fill='blue'/>"
                           "<path d='M1 0h1v10h-1zM5 0h1v10h-1zM9 0h1v10h-1zM13 0h1v10h-1z' fill='red'/></svg>";

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return largest;
}

// The picture painted into `logical` pixels of a target with `ratio`
// device pixels per pixel, with the raster `rasters` give for the pixels
// it covers, once that raster is in.
QImage painted(const PictureState& state, QSize logical, double ratio, SharpRasters* rasters)
{
    QImage target(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    // Square corners: the rounded clip of the picture box is not what is compared.
    const QRectF rect(QPointF(0, 0), QSizeF(logical));
    painter.setClipRect(rect.adjusted(8, 8, -8, -8));
    PictureState shown = state;
    if (rasters) {
        const QSize pixels = devicePixels(painter, rect);
        bool ready = false;
        const auto ask = [&] { return rasters->raster(&target, state.vector, pixels, state.image, [&] { ready = true; }); };
        shown.image = ask();
        // Painting never waits: a raster held of another size stands in
        // until the drawing is in.
        if (std::abs(shown.image.width() - pixels.width()) > 1) {
            EXPECT_FALSE(shown.image.isNull());
            EXPECT_FALSE(ready);
            EXPECT_TRUE(test::waitUntil([&] { return ready; }));
            shown.image = ask();
        }
    }
    paintPicture(painter, rect, RemoteImageAttachment{}, shown, Theme::standard(), 0);
    painter.end();
    target.setDevicePixelRatio(1);
    return target;
}

}  // namespace

// An SVG picture shown larger than its first raster, by zoom or by the
// screen's pixel ratio, is drawn again at the pixels it covers.
TEST(PicturePainter, DrawsSVGPicturesSharpAtEveryZoomAndPixelRatio)
{
    const auto picture = ImageCache::decode(stripes, SVGImage::EmbeddedFonts::ignored);
    ASSERT_TRUE(picture && picture->vector);
    const PictureState state{picture->image, false, picture->vector, nullptr, std::nullopt, nullptr};
    SharpRasters rasters;
    struct Case {
        QSize logical;
        double ratio;
    };
    for (const Case& c : {Case{{160, 80}, 1}, Case{{80, 40}, 2}, Case{{40, 20}, 2}, Case{{120, 60}, 1.5}}) {
        const double scale = c.logical.width() * c.ratio / 20;
        QImage expected = *picture->vector->render(scale);
        const QImage shown = painted(state, c.logical, c.ratio, &rasters);
        ASSERT_EQ(shown.size(), expected.size());
        // Compared inside the clip only.
        const QRect inside = QRect(QPoint(0, 0), shown.size()).adjusted(int(8 * c.ratio) + 1, int(8 * c.ratio) + 1,
                                                                       -int(8 * c.ratio) - 1, -int(8 * c.ratio) - 1);
        EXPECT_LE(largestDifference(shown.copy(inside), expected.copy(inside)), 2) << c.logical.width() << "@" << c.ratio;
        // The stretched raster alone blurs the stripes' edges (not at its own size).
        if (scale > ImageCache::vectorRasterScale) {
            EXPECT_GT(largestDifference(painted(state, c.logical, c.ratio, nullptr).copy(inside), expected.copy(inside)),
                      40);
        }
    }
}
