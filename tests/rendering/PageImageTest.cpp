/*
 * Checks that a page written as PNG strip by strip holds the same pixels as the whole page image
 * saved by Qt. The page tests render markdown twice, send one document through paintPageImage and
 * QImage::save and the other through writePagePNG, and compare the decoded results. The PngWriter
 * tests hand it strips from the top down and then ask finish() whether they made an image. Since a
 * decoder may forgive a badly built file, storedRows takes one apart chunk by chunk and returns
 * the raw rows.
 */
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageImage.h"
#include "Verrin/rendering/PngWriter.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace verrin;

namespace {

constexpr int pageWidth = 800;

// Parses and renders afresh on each call, so two paintings that are compared never share a
// document or the layout made for it.
std::shared_ptr<QTextDocument> render(const QString& page, double zoom, const Theme& theme)
{
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    return DocumentRenderer::render(document.blocks, document.frontMatter, URL::parse(u"https://example.com/page"),
                                    theme, zoom)
        .text;
}

QImage decoded(const QByteArray& png)
{
    // Qt picks the decoded format by what the file holds, so both sides are brought to ARGB32
    // before their rows are compared as bytes. A file that cannot be decoded stays a null image,
    // whose size matches no real page.
    QImage image = QImage::fromData(png, "PNG");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// The rows a PNG file holds, each after its filter byte, read as a strict
// reader would: every chunk's checksum checked, the image data one zlib
// stream whose own checksum holds, nothing after the end. None where any
// of that fails.
std::optional<QByteArray> storedRows(const QByteArray& png)
{
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return std::nullopt;
    QByteArray stream;
    QByteArray type;
    // The signature takes 8 bytes, so the first chunk starts at 8. The type is still empty on the
    // first pass, and the loop ends only with an IEND chunk or a failure.
    for (qsizetype at = 8; type != "IEND";) {
        // A chunk has 4 bytes of length, 4 of type and 4 of checksum around its data, so even an
        // empty one takes 12.
        if (png.size() - at < 12)
            return std::nullopt;
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        // Checked before any data is read: a length that runs past the end would put the reads
        // below outside the array.
        if (png.size() - at - 12 < length)
            return std::nullopt;
        type = png.mid(at + 4, 4);
        // The checksum covers the type and the data but not the length, so these are cut out
        // together.
        const QByteArray typed = png.mid(at + 4, 4 + length);
        const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
        if (crc != qFromBigEndian<quint32>(png.constData() + at + 8 + length))
            return std::nullopt;
        // The image data may be split over several IDAT chunks anywhere; only joined, without
        // their types, do they form the zlib stream.
        if (type == "IDAT")
            stream += typed.mid(4);
        at += 12 + length;
        if (type == "IEND" && at != png.size())
            return std::nullopt;
    }
    // The header chunk comes first: after 8 bytes of signature and 8 of length and type, the width
    // lies at 16 and the height at 20.
    const quint32 width = qFromBigEndian<quint32>(png.constData() + 16);
    const quint32 height = qFromBigEndian<quint32>(png.constData() + 20);
    // Each row is a filter byte and four bytes a pixel: an image 37 wide has rows of 149 bytes,
    // and 1100 of them make 163900.
    QByteArray rows(qsizetype(height) * (1 + 4 * width), Qt::Uninitialized);
    // Goes in as the room there is and comes out as the bytes unpacked. Too much data makes
    // uncompress fail, too little shows in the comparison of sizes.
    uLongf size = uLongf(rows.size());
    if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &size, reinterpret_cast<const Bytef*>(stream.constData()),
                   uLong(stream.size()))
            != Z_OK
        || size != uLongf(rows.size()))
        return std::nullopt;
    return rows;
}

// A page some thousands of pixels tall whose code blocks, tables, quotes
// and lists run across the edges of the strips it is painted in.
QString tallPage()
{
    QString code;
    for (int i = 0; i < 40; ++i)
        code += QStringLiteral("for (int i = 0; i < %1; ++i) total += values[i]; // line %1\n").arg(i);
    QString table = QStringLiteral("| Name | Count | Note |\n|:--|--:|:-:|\n");
    for (int i = 0; i < 30; ++i)
        table += QStringLiteral("| *row* %1 | %2 | `note` **%1** |\n").arg(i).arg(i * 7);
    QString page;
    // The section number goes in first. Code and table then go in together by one call, so the
    // text of one is not searched for the other's place marker.
    for (int section = 0; section < 3; ++section)
        page += QStringLiteral("## Section heading %1\n\nSome *leaning* and **bold** text with a [link](https://example.com/%1) "
                               "and `inline code`, long enough to wrap over more than one line of the column.\n\n"
                               "> A quote\n>\n> over two paragraphs\n\n- [x] done\n- [ ] open\n  1. nested\n  2. items\n\n"
                               "```cpp\n%2```\n\n%3\n---\n\n")
                    .arg(section)
                    .arg(code, table);
    return page;
}

}  // namespace

TEST(PagePNG, DecodesToTheSamePixelsAsTheWholePageImageSavedByQt)
{
    struct Case {
        const char* name;
        QString page;
        Theme::ID theme;
        double zoom;
    };
    // Paper has a coloured background, phosphor glows around its text,
    // amber is dark; a zoom puts the strip edges at other places in the page.
    const Case cases[] = {
        {"tall", tallPage(), Theme::ID::standard, 1},
        {"tall on paper, zoomed", tallPage(), Theme::ID::paper, 1.25},
        {"tall and glowing", tallPage(), Theme::ID::phosphor, 1},
        {"tall and dark, zoomed out", tallPage(), Theme::ID::amber, 0.8},
        {"shorter than a strip", QStringLiteral("# A title\n\nA line.\n"), Theme::ID::phosphor, 1},
        {"empty", QString(), Theme::ID::standard, 1},
    };
    for (const Case& c : cases) {
        const Theme& theme = Theme::builtIn().at(c.theme);
        const QImage whole = paintPageImage(*render(c.page, c.zoom, theme), theme, c.zoom, pageWidth);
        QBuffer saved;
        saved.open(QIODevice::WriteOnly);
        ASSERT_TRUE(whole.save(&saved, "PNG"));
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        ASSERT_TRUE(writePagePNG(*render(c.page, c.zoom, theme), theme, c.zoom, pageWidth, written));
        const QImage expected = decoded(saved.data());
        const QImage actual = decoded(written.data());
        // Must stop the test when it fails: the loop below reads as many rows from the actual
        // image as the expected one has.
        ASSERT_EQ(actual.size(), expected.size()) << c.name;
        for (int y = 0; y < expected.height(); ++y)
            ASSERT_EQ(0, std::memcmp(actual.constScanLine(y), expected.constScanLine(y), size_t(expected.bytesPerLine())))
                << c.name << ", row " << y;
    }
    // The tall page spans several strips.
    EXPECT_GT(paintPageImage(*render(tallPage(), 1, Theme::standard()), Theme::standard(), 1, pageWidth).height(), 2048);
}

TEST(PngWriter, TranslucentPixelsDecodeAsQtsWriterStoresThem)
{
    // Every alpha with colours that do not divide evenly by it.
    QImage rows(256, 3, QImage::Format_ARGB32_Premultiplied);
    // Premultiplying loses colour at low alpha: at alpha 2 a blue of 7 is stored as 0 and cannot
    // come back. So the writer is held to what Qt's writer makes of the same stored pixels, not to
    // the colours set here.
    for (int x = 0; x < 256; ++x) {
        rows.setPixelColor(x, 0, QColor(255, 128, 7, x));
        rows.setPixelColor(x, 1, QColor(x, 255 - x, 200, 255 - x));
        rows.setPixelColor(x, 2, QColor(1, 2, 3, x / 2));
    }
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    ASSERT_TRUE(rows.save(&saved, "PNG"));
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    PngWriter png(written, 256, 3);
    png.write(rows.copy(0, 0, 256, 1));
    png.write(rows.copy(0, 1, 256, 2));
    ASSERT_TRUE(png.finish());
    EXPECT_EQ(decoded(written.data()), decoded(saved.data()));
}

TEST(PngWriter, StoresEveryRowUnfilteredInOneCheckedStream)
{
    // Strips of uneven heights, with rows past the image's height, whose
    // bands of rows end inside strips and at their edges.
    constexpr int width = 37;
    constexpr int height = 1100;
    QImage image(width, height + 50, QImage::Format_ARGB32_Premultiplied);
    // The alpha goes 255, 155, 55 from row to row, so opaque and translucent rows alternate and a
    // row stored in another's place shows.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 7 + y) % 256, (y * 3) % 256, (x * y) % 256, 255 - (y % 3) * 100));
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    PngWriter png(written, width, height);
    int top = 0;
    // The strips end at rows 1, 256, 512, 812, 819 and 1150. The image's last row, 1099, lies
    // inside the last strip, of which 281 rows count and 50 are past the height.
    for (const int rows : {1, 255, 256, 300, 7, 331}) {
        png.write(image.copy(0, top, width, rows));
        top += rows;
    }
    ASSERT_EQ(top, height + 50);
    ASSERT_TRUE(png.finish());

    const std::optional<QByteArray> stored = storedRows(written.data());
    ASSERT_TRUE(stored);
    // This format keeps its bytes in the order red, green, blue, alpha on every machine and is not
    // premultiplied, which is how PNG stores such pixels.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        // Where row y starts among the unpacked bytes, at its filter byte: row 2 of this image
        // starts at 298 and its pixels at 299.
        const qsizetype row = qsizetype(y) * (1 + 4 * width);
        ASSERT_EQ(stored->at(row), '\0') << "row " << y;
        ASSERT_EQ(0, std::memcmp(stored->constData() + row + 1, rgba.constScanLine(y), 4 * width)) << "row " << y;
    }
}

TEST(PngWriter, FailsWhenItsRowsCannotMakeTheImage)
{
    struct Case {
        const char* name;
        int width;
        int height;
        std::vector<int> strips;  // the heights of the strips written
        bool wrongWidth;          // the last strip a pixel wider than the image
        bool succeeds;
    };
    // Strips of 4 and 4 rows cover a height of 5 and leave three rows over, which is no failure; 2
    // and 2 leave one row missing, which is. A height of 0 fails though no row is missing, as PNG
    // allows no empty image.
    const Case cases[] = {
        {"rows enough", 10, 5, {2, 3}, false, true},
        {"rows past the height left out", 10, 5, {4, 4}, false, true},
        {"too few rows", 10, 5, {2, 2}, false, false},
        {"a strip of another width", 10, 5, {2, 3}, true, false},
        {"no rows", 10, 0, {}, false, false},
    };
    for (const Case& c : cases) {
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        PngWriter png(written, c.width, c.height);
        for (size_t i = 0; i < c.strips.size(); ++i) {
            // Only the last strip is made wider, so the failure has to be noticed after good rows
            // have already been taken.
            const bool wider = c.wrongWidth && i + 1 == c.strips.size();
            QImage strip(c.width + (wider ? 1 : 0), c.strips[i], QImage::Format_ARGB32_Premultiplied);
            strip.fill(Qt::darkCyan);
            png.write(strip);
        }
        EXPECT_EQ(png.finish(), c.succeeds) << c.name;
        if (c.succeeds) {
            EXPECT_EQ(decoded(written.data()).size(), QSize(c.width, c.height)) << c.name;
        }
    }
}

TEST(PngWriter, FailsWhenTheFileCannotBeWritten)
{
    const test::TempFolder folder;
    // The file exists but is opened for reading only, so QFile refuses every write and
    // writePagePNG has to report it.
    QFile file(folder.write(QStringLiteral("page.png"), QByteArray()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Theme& theme = Theme::standard();
    EXPECT_FALSE(writePagePNG(*render(QStringLiteral("# A page\n\nwith text\n"), 1, theme), theme, 1, pageWidth, file));
}
