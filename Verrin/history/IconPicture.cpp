/*
 * Picks, decodes and shrinks one picture of an image file held in memory. iconThumbnail goes over
 * the file twice: bestFrameOf first compares the pictures' sizes, then a fresh Reader decodes just
 * the chosen one, which is scaled down if need be and encoded as PNG. readCachedIcon reads a PNG
 * back without choosing or scaling. A failure on the way comes back as an empty optional.
 */
#include "Verrin/history/IconPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <array>
#include <memory>

namespace verrin {

namespace {

// The buffer is declared before the reader, so it is destroyed after it: the reader keeps a plain
// pointer to the buffer as its device.
struct Reader {
    QBuffer buffer;
    QImageReader reader;

    explicit Reader(const QByteArray& data)
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
    }
};

bool isIconFormat(const QByteArray& format)
{
    static const std::array<QByteArray, 5> formats{"ico", "png", "gif", "jpeg", "webp"};
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

std::optional<IconFrame> bestFrameOf(QImageReader& reader)
{
    if (!isIconFormat(reader.format()))
        return std::nullopt;
    // imageCount() is 0 when the format cannot tell, and the first picture is still looked at
    // then; a count of 40 is cut to 16.
    const int count = std::clamp(reader.imageCount(), 1, maxIconFrames);
    std::optional<IconFrame> best;
    qint64 bestArea = 0;
    for (int index = 0; index < count; ++index) {
        if (index > 0 && !reader.jumpToImage(index))
            break;
        const QSize size = reader.size();
        const qint64 area = qint64(size.width()) * size.height();
        // An unknown size is -1 by -1, whose area of 1 would pass, so the sides are tested as
        // well.
        if (size.width() < 1 || size.height() < 1 || area > maxIconPixels)
            continue;
        if (area > bestArea) {
            best = IconFrame{index, std::min(size.width(), size.height())};
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

std::optional<IconFrame> bestFrame(const QByteArray& data)
{
    Reader file(data);
    return bestFrameOf(file.reader);
}

std::optional<IconThumbnail> iconThumbnail(const QByteArray& data, int minimumSide)
{
    std::optional<IconFrame> frame;
    {
        Reader file(data);
        frame = bestFrameOf(file.reader);
    }
    if (!frame || frame->shorterSide < minimumSide)
        return std::nullopt;
    // A reader of its own: after the size reads it may stand anywhere.
    Reader file(data);
    if (frame->index > 0 && !file.reader.jumpToImage(frame->index))
        return std::nullopt;
    QImage image = file.reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > maxIconPixels)
        return std::nullopt;
    // Smaller pictures keep their size; one of 256 by 128 becomes 64 by 32.
    if (image.width() > iconThumbnailSide || image.height() > iconThumbnailSide)
        image = image.scaled(iconThumbnailSide, iconThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    if (!writer.write(image))
        return std::nullopt;
    return IconThumbnail{png.data(), image};
}

std::optional<QImage> readCachedIcon(const QByteArray& data)
{
    Reader file(data);
    if (file.reader.format() != "png")
        return std::nullopt;
    QImage image = file.reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

}  // namespace verrin
