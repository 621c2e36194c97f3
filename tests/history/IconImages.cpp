/*
 * Makes image files in memory for tests. Ordinary pictures go through Qt's image writer; an ICO
 * file is put together from several one-picture files with their offsets rewritten; a PNG file
 * with any declared size is built chunk by chunk, with its own checksums.
 */
#include "tests/history/IconImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <array>

namespace verrin::test {

namespace {

// A format that Qt has no writer for gives an empty array.
QByteArray written(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return buffer.data();
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

quint32 crc32(QByteArrayView bytes)
{
    // Built once, on the first call, with the reflected polynomial PNG uses. Entry 128 shows the
    // step: seven shifts bring it to 1, and the eighth gives 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> made{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    // The length counts the data alone, while the checksum covers the type as well. An empty chunk
    // is therefore 12 bytes long.
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc32(typed));
}

}  // namespace

QByteArray pngFile(int width, int height)
{
    return written(picture(width, height), "png");
}

QByteArray imageFile(int width, int height, const char* format)
{
    return written(picture(width, height), format);
}

QByteArray icoFile(const QList<int>& sides)
{
    constexpr qsizetype headerSize = 6;
    constexpr qsizetype entrySize = 16;
    QByteArray entries;
    QByteArray images;
    // Pictures start after the header and all the entries: at byte 38 for two sides.
    qsizetype offset = headerSize + entrySize * sides.size();
    for (const int side : sides) {
        // A one-picture file from Qt's writer, taken apart.
        const QByteArray single = written(picture(side, side), "ico");
        QByteArray entry = single.mid(headerSize, entrySize);
        const quint32 imageOffset = qFromLittleEndian<quint32>(entry.constData() + 12);
        const QByteArray image = single.mid(imageOffset);
        // Bytes 12 to 15 of an entry say where its picture starts. The value from the one-picture
        // file is replaced by the place in the joined file.
        qToLittleEndian(quint32(offset), entry.data() + 12);
        entries += entry;
        images += image;
        offset += image.size();
    }
    // Byte 2 marks the file as an icon, and bytes 4 and 5 hold the number of pictures.
    QByteArray header(headerSize, 0);
    header[2] = 1;
    qToLittleEndian(quint16(sides.size()), header.data() + 4);
    return header + entries + images;
}

// The rows are 64 KiB of zeros, whatever size is declared, and compress to very little. The
// checksums are right, so a reader gets as far as the declared size.
QByteArray declaredPNG(quint32 width, quint32 height)
{
    // Bit depth 1, greyscale, deflate, no filter choice, not interlaced.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x01\x00\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream.
    const QByteArray rows = qCompress(QByteArray(64 * 1024, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) + chunk("IEND", {});
}

QByteArray tinyGIF()
{
    return QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c000000000100010000020244"
                               "01003b");
}

}  // namespace verrin::test
