#include "Verrin/app/common/Icons.h"

#include "tests/app/common/EmptyIconTheme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// The pixels of `icon` painted on a clear square of `side`.
QImage painted(const QIcon& icon, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    return image;
}

// The colours of the pixels `image` paints clearly, each once.
QSet<QRgb> inkColors(const QImage& image)
{
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() == 255)
                colors.insert(pixel.rgb());
    return colors;
}

// Every icon has a picture of its own, drawn in the colour asked at every
// size a bar or menu asks for.
TEST(Icons, EveryIconHasAPictureOfItsOwnInTheColourAsked)
{
    for (int value = 0; value <= int(Icon::checkmark); ++value) {
        const Icon which = Icon(value);
        SCOPED_TRACE(iconName(which).toStdString());
        for (const QColor color : {QColor(Qt::black), QColor(0xf0, 0xf0, 0xf0), QColor(0x26, 0xa2, 0x69)})
            for (const int side : {24, 48}) {
                const QSet<QRgb> ink = inkColors(painted(ownIcon(which, color), side));
                EXPECT_EQ(ink, QSet<QRgb>{color.rgb()}) << side << " " << color.name().toStdString();
            }
    }
}

// Without any icon theme every icon is ours, in the bar's button text colour.
TEST(Icons, WithoutAnIconThemeEveryIconIsOurOwnInTheBarsColour)
{
    test::EmptyIconTheme noTheme;
    QPalette dark;
    dark.setColor(QPalette::Button, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    for (int value = 0; value <= int(Icon::checkmark); ++value) {
        const Icon which = Icon(value);
        SCOPED_TRACE(iconName(which).toStdString());
        EXPECT_FALSE(QIcon::hasThemeIcon(iconName(which)));
        EXPECT_FALSE(themedIcon(which).isNull());
        EXPECT_EQ(inkColors(painted(themedIcon(which, dark), 24)), QSet<QRgb>{dark.color(QPalette::ButtonText).rgb()});
    }
}

}  // namespace
}  // namespace verrin
