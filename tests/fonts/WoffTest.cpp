// The WOFF and WOFF2 containers and the WOFF2 glyph transform, built byte
// by byte with zlib and Brotli.

#include "fonts/FontReaders_p.h"
#include "tests/fonts/FontBuilder.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using FontReaders::Table;
using FontReaders::Tables;

namespace {

// A zlib stream (with its two-byte header) of `bytes`.
QByteArray zlibStream(const QByteArray& bytes)
{
    // compressBound gives the largest size the stream can reach. compress replaces size with the
    // length it wrote, and the buffer is then cut to it; leftover zeros would count as stored
    // bytes in the containers.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()),
             uLong(bytes.size()));
    out.resize(qsizetype(size));
    return out;
}

QByteArray brotliStream(const QByteArray& bytes)
{
    // size goes in as the room available and comes back as the length written, as with zlib above.
    std::size_t size = BrotliEncoderMaxCompressedSize(std::size_t(bytes.size())) + 16;
    QByteArray out(qsizetype(size), '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, std::size_t(bytes.size()),
                          reinterpret_cast<const std::uint8_t*>(bytes.constData()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(qsizetype(size));
    return out;
}

// A stored size equal to origLength marks a table kept whole, a smaller one a zlib stream. The two
// are given separately so that a test can announce a wrong length.
struct WoffEntry {
    const char* tag;
    QByteArray stored;
    std::uint32_t origLength;
    std::optional<std::uint32_t> offset = std::nullopt;  // where the data lies when not right after the directory
};

QByteArray woff(const std::vector<WoffEntry>& entries)
{
    Bytes header;
    // The fields and the 28 zero bytes add up to the 44-byte header. The total length field is
    // left 0, so the reader can't depend on it.
    header.tag("wOFF").u32(0x00010000).u32(0).u16(int(entries.size())).u16(0).zeros(28);
    // A directory entry has five 32-bit fields, 20 bytes. With two entries the data starts at 84,
    // and a first table of 60 bytes puts the second at 144, without padding between them.
    std::uint32_t offset = 44 + 20 * std::uint32_t(entries.size());
    QByteArray data;
    for (const WoffEntry& e : entries) {
        header.tag(e.tag).u32(e.offset.value_or(offset + std::uint32_t(data.size()))).u32(std::uint32_t(e.stored.size()))
            .u32(e.origLength).u32(0);
        data.append(e.stored);
    }
    return header.raw(data);
}

// The budget belongs to the caller, who can check afterwards what the read charged or let several
// reads share it.
Tables readWoff(const QByteArray& font, FontBudget& budget)
{
    return FontReaders::woffTables(FontBytes(font), budget);
}

TEST(Woff, TablesStoredWholeOrDeflated)
{
    const QByteArray head(60, 'h');
    const QByteArray cmap(1600, 'c');
    FontBudget budget{0, 1000};
    const Tables tables = readWoff(woff({{"head", head, 60}, {"cmap", zlibStream(cmap), 1600}, {"name", "xyz", 3}}), budget);
    ASSERT_TRUE(tables.has(Table::head));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(tables.find(Table::head)->data()), 60), head);
    ASSERT_TRUE(tables.has(Table::cmap));
    EXPECT_EQ(tables.find(Table::cmap)->count(), 1600);
    EXPECT_EQ(tables.find(Table::cmap)->byte(1599), 'c');
    // 60 / 16 rounds down to 3 and 1600 / 16 is 100, so 103 in all. The charge follows the
    // original length, not the deflated one.
    EXPECT_EQ(budget.spent, 60 / 16 + 100) << "name is skipped unread and uncharged";
}

TEST(Woff, ChargesEachKeptTableBySixteenths)
{
    struct Case {
        std::uint32_t length;
        std::int64_t charge;
    };
    // 31 is charged like 20 and 32 one more: sixteenths are rounded down.
    for (const Case c : {Case{20, 1}, Case{31, 1}, Case{32, 2}, Case{1600, 100}}) {
        FontBudget budget{0, 1000};
        readWoff(woff({{"post", QByteArray(int(c.length), 'p'), c.length}}), budget);
        EXPECT_EQ(budget.spent, c.charge) << c.length;
    }
}

TEST(Woff, RefusesLiesAboutSizes)
{
    // The cases share one budget, large enough that a failure comes from the sizes and not from
    // running out.
    FontBudget budget{0, 10'000'000};
    const QByteArray stream = zlibStream(QByteArray(100, 'a'));
    struct Case {
        const char* what;
        QByteArray font;
        FontFailure::Kind kind;
    };
    // The stream inflates to exactly 100 bytes, so 99 and 101 test both sides of the announced
    // length. Stored data longer than the original is refused as tooLarge, before any question of
    // its contents.
    const std::vector<Case> cases = {
        {"compressed longer than original", woff({{"head", QByteArray(10, 'x'), 9}}), tooLarge},
        {"inflates to one byte more", woff({{"head", stream, 99}}), malformed},
        {"inflates to one byte less", woff({{"head", stream, 101}}), malformed},
        {"shorter than a zlib header", woff({{"head", QByteArray(1, 'x'), 5}}), malformed},
        {"points beyond the input", woff({{"head", QByteArray(), 8, 5000}}), malformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { readWoff(c.font, budget); }), c.kind) << c.what;
    EXPECT_NO_THROW(readWoff(woff({{"name", QByteArray(), 8, 0xFFFFFFF0}}), budget)) << "an unkept entry is never looked at";
}

TEST(Woff, SixteenMebibytesTogetherPassTheSizeCheck)
{
    // The first table inflates to 8 MiB. A second of 8 MiB passes the size
    // check, and its (too short) stream is what fails; one byte more fails
    // the check before its stream is looked at.
    constexpr std::uint32_t half = 8 * 1024 * 1024;
    // Zeros deflate to a small fraction of their size, so the test reaches 8 MiB of output with a
    // small font.
    const QByteArray zeros = zlibStream(QByteArray(half, '\0'));
    const QByteArray shortStream = zlibStream("short");
    // Two tables of 8 MiB cost 524288 each by sixteenths, well inside this budget, so tooLarge can
    // only come from the size check.
    FontBudget budget{0, 10'000'000};
    EXPECT_EQ(failureOf([&] { readWoff(woff({{"head", zeros, half}, {"cmap", shortStream, half}}), budget); }), malformed);
    EXPECT_EQ(failureOf([&] { readWoff(woff({{"head", zeros, half}, {"cmap", shortStream, half + 1}}), budget); }), tooLarge);
}

TEST(Decompress, GivesExactlyTheAnnouncedSize)
{
    const QByteArray text(1000, 'z');
    // Compression::zlib expects a raw deflate stream. The two header bytes have to be removed
    // before decompress is called; the checksum behind the stream may stay.
    const QByteArray raw = zlibStream(text).mid(2);
    EXPECT_EQ(FontReaders::decompress(FontBytes(raw), FontReaders::Compression::zlib, 1000).count(), 1000);
    // A size of 0 is refused even though the stream is valid, and one byte over 16 MiB is refused
    // as tooLarge.
    EXPECT_EQ(failureOf([&] { FontReaders::decompress(FontBytes(raw), FontReaders::Compression::zlib, 0); }), malformed);
    EXPECT_EQ(failureOf([&] { FontReaders::decompress(FontBytes(raw), FontReaders::Compression::zlib, 16 * 1024 * 1024 + 1); }),
              tooLarge);
    EXPECT_EQ(failureOf([&] { FontReaders::decompress(FontBytes(QByteArray("garbage")), FontReaders::Compression::brotli, 10); }),
              malformed);
    const FontBytes brotli(brotliStream(text));
    EXPECT_EQ(FontReaders::decompress(brotli, FontReaders::Compression::brotli, 1000).byte(999), 'z');
    // One byte too few announced and one byte of input missing both fail: the stream must end
    // exactly when the output is full.
    EXPECT_EQ(failureOf([&] { FontReaders::decompress(brotli, FontReaders::Compression::brotli, 999); }), malformed);
    EXPECT_EQ(failureOf([&] { FontReaders::decompress(brotli.slice(0, brotli.count() - 1), FontReaders::Compression::brotli, 1000); }),
              malformed);
}

TEST(Woff2Numbers, UIntBase128)
{
    // No value means that the bytes must be refused as malformed.
    struct Case {
        std::vector<int> bytes;
        std::optional<std::uint32_t> value;
    };
    // Each byte adds seven bits, highest first, and its top bit says that more follow: 0x81 0x00
    // is 1 * 128 + 0. In five bytes the first may contribute at most 0x0F, since 0x10 shifted by
    // 28 is already 2 to the 32nd.
    const std::vector<Case> cases = {
        {{0x3F}, 63},
        {{0x81, 0x00}, 128},
        {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu},
        {{0x80, 0x01}, std::nullopt},                    // a leading zero
        {{0x90, 0x80, 0x80, 0x80, 0x00}, std::nullopt},  // over 32 bits
        {{0x81, 0x81, 0x81, 0x81, 0x81}, std::nullopt},  // no last byte within five
        {{0x81}, std::nullopt},                          // the end of the input
    };
    for (const Case& c : cases) {
        Bytes bytes;
        for (const int b : c.bytes)
            bytes.u8(b);
        ByteCursor cursor(bytes.view());
        if (c.value)
            EXPECT_EQ(FontReaders::readUIntBase128(cursor), *c.value);
        else
            EXPECT_EQ(failureOf([&] { FontReaders::readUIntBase128(cursor); }), malformed) << c.bytes[0];
    }
}

TEST(Woff2Numbers, UInt255)
{
    struct Case {
        std::vector<int> bytes;
        int value;
    };
    // Up to 252 a byte is the value itself. 253 announces a 16-bit word, 255 adds 253 to the next
    // byte (253 + 3 = 256) and 254 adds 506 (506 + 3 = 509).
    for (const Case& c : std::vector<Case>{{{252}, 252}, {{253, 0x12, 0x34}, 0x1234}, {{255, 3}, 256}, {{254, 3}, 509}}) {
        Bytes bytes;
        for (const int b : c.bytes)
            bytes.u8(b);
        ByteCursor cursor(bytes.view());
        EXPECT_EQ(FontReaders::read255UInt16(cursor), c.value) << c.bytes[0];
    }
}

TEST(Woff2Numbers, TripletsDecodeAsTheWoff2Table)
{
    struct Case {
        int flag;
        std::vector<int> data;
        int dx, dy;
    };
    // The low seven bits of the flag choose how many data bytes follow, how they split into dx and
    // dy, and the signs. Flag 23 splits 0x5A into nibbles and adds 1 to each: 6 and 11. Flag 119
    // adds 512 + 1 to both bytes: 514 and 515. Flag 123 takes 12 bits for each delta, 124 and 127
    // take 16.
    const std::vector<Case> cases = {
        {0, {5}, 0, -5},
        {1, {5}, 0, 5},
        {2, {5}, 0, -261},   // the flag's high bits raise dy by 256
        {9, {5}, 0, 1029},
        {10, {5}, -5, 0},
        {11, {5}, 5, 0},
        {13, {5}, 261, 0},
        {20, {0x00}, -1, -1},
        {23, {0x5A}, 6, 11},
        {84, {1, 2}, -2, -3},
        {87, {1, 2}, 2, 3},
        {119, {1, 2}, 514, 515},
        {123, {0x12, 0x34, 0x56}, 0x123, 0x456},
        {124, {0x12, 0x34, 0x56, 0x78}, -0x1234, -0x5678},
        {127, {0x12, 0x34, 0x56, 0x78}, 0x1234, 0x5678},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        for (const int b : c.data)
            bytes.u8(b);
        ByteCursor cursor(bytes.view());
        // The top bit marks an off-curve point and must not change the deltas, so it is set here
        // and clear in the short read below.
        EXPECT_EQ(FontReaders::readTriplet(std::uint8_t(c.flag | 0x80), cursor), std::make_pair(c.dx, c.dy)) << c.flag;
        EXPECT_TRUE(cursor.atEnd()) << c.flag;
        // One byte less than the flag asks for must fail; for the one-byte forms that leaves no
        // input at all.
        ByteCursor shortCursor(bytes.view().slice(0, bytes.size() - 1));
        EXPECT_EQ(failureOf([&] { FontReaders::readTriplet(std::uint8_t(c.flag), shortCursor); }), malformed) << c.flag;
    }
}

// The low six bits of flags are the tag index and the top two the transform version. tag is
// written only for index 63. Without origLength the size of data is announced.
struct Woff2Entry {
    int flags;  // the known-tag index or 63, with the transform version
    const char* tag = nullptr;
    QByteArray data;
    std::optional<std::uint32_t> origLength = std::nullopt;
};

QByteArray base128(std::uint32_t value)
{
    Bytes bytes;
    std::vector<int> groups;
    do {
        // Each group goes in front of the earlier ones, which puts the highest first and leaves no
        // leading zero. 128 gives the groups 1 and 0, written 0x81 0x00; the do loop makes 0 a
        // single byte.
        groups.insert(groups.begin(), int(value & 0x7F));
        value >>= 7;
    } while (value);
    for (std::size_t i = 0; i < groups.size(); ++i)
        bytes.u8(groups[i] | (i + 1 < groups.size() ? 0x80 : 0));
    return bytes;
}

QByteArray woff2(const std::vector<Woff2Entry>& entries, const char* flavor = "true")
{
    Bytes directory;
    QByteArray data;
    for (const Woff2Entry& e : entries) {
        directory.u8(e.flags);
        if ((e.flags & 0x3F) == 63)
            directory.tag(e.tag);
        const int index = e.flags & 0x3F;
        const bool glyfOrLoca = index == 10 || index == 11;
        // For glyf (10) and loca (11) version 3 means stored plain and the others transformed; for
        // the remaining tables version 0 is the plain one. Only a transformed entry carries a
        // second length, so a wrong choice here would shift the rest of the directory.
        const bool transformed = glyfOrLoca ? (e.flags >> 6) != 3 : (e.flags >> 6) != 0;
        directory.raw(base128(e.origLength.value_or(std::uint32_t(e.data.size()))));
        if (transformed)
            directory.raw(base128(std::uint32_t(e.data.size())));
        data.append(e.data);
    }
    // The tables are joined and compressed as one stream. Nothing in it separates them, so a
    // reader finds each table by adding up the stored lengths before it.
    const QByteArray compressed = brotliStream(data);
    Bytes header;
    header.tag("wOF2").tag(flavor).u32(0).u16(int(entries.size())).u16(0).u32(0).u32(std::uint32_t(compressed.size())).zeros(24);
    return header.raw(directory).raw(compressed);
}

FontReaders::Woff2Font readWoff2(const QByteArray& font, FontBudget& budget)
{
    return FontReaders::woff2Tables(FontBytes(font), budget);
}

TEST(Woff2, TablesAndTransforms)
{
    FontBudget budget{0, 1000};
    const FontReaders::Woff2Font font = readWoff2(woff2({
                                                       {1, nullptr, QByteArray(54, 'h')},          // head
                                                       {10, nullptr, QByteArray(40, 'g')},         // glyf, transformed
                                                       {11, nullptr, QByteArray(), 100},           // loca, transformed
                                                       {3 | 0x40, nullptr, QByteArray(9, 'm'), 20},  // hmtx, transformed
                                                       {5 | 0x40, nullptr, QByteArray(4, 'n'), 8},   // name: skipped
                                                       {63, "kern", QByteArray(6, 'k')},
                                                   }),
                                                   budget);
    EXPECT_TRUE(font.tables.has(Table::head));
    EXPECT_TRUE(font.tables.has(Table::kern));
    EXPECT_FALSE(font.tables.has(Table::glyf));
    EXPECT_FALSE(font.tables.has(Table::loca));
    ASSERT_TRUE(font.transformedGlyf);
    EXPECT_EQ(font.transformedGlyf->count(), 40);
    EXPECT_EQ(font.hmtx, FontReaders::HmtxForm::transformed);
    // The skipped name table lies just before kern in the stream. Reading 'k' here shows that its
    // 4 bytes were stepped over.
    EXPECT_EQ(font.tables.find(Table::kern)->byte(0), 'k');
    // The lengths are added first and divided once: 113 / 16 = 7, where rounding each table would
    // give 5. The skipped name counts too, because the stream is decompressed as a whole.
    EXPECT_EQ(budget.spent, (54 + 40 + 9 + 4 + 6) / 16);

    const FontReaders::Woff2Font plain = readWoff2(woff2({{10 | 0xC0, nullptr, QByteArray(8, 'g')}, {11, nullptr, QByteArray(4, 'l')}}), budget);
    EXPECT_TRUE(plain.tables.has(Table::glyf)) << "glyf of version 3 is stored plain";
    EXPECT_FALSE(plain.tables.has(Table::loca)) << "loca of version 0 is transformed, so dropped";
}

TEST(Woff2, Refusals)
{
    struct Case {
        const char* what;
        QByteArray font;
        FontFailure::Kind kind;
    };
    // A transform is refused on cmap, which is kept, while the test above has a transformed name
    // skipped. 49 bytes leave the 48-byte header and one flags byte, so the entry's length is
    // missing.
    const std::vector<Case> cases = {
        {"a collection", woff2({{1, nullptr, QByteArray(54, 'h')}}, "ttcf"), unsupported},
        {"a transformed cmap", woff2({{0 | 0x40, nullptr, QByteArray(4, 'c')}}), unsupported},
        {"no tables", woff2({}), malformed},
        {"an original length over 16 MiB", woff2({{0, nullptr, QByteArray(4, 'c'), 0xFFFFFFFF}}), tooLarge},
        {"a directory cut short", QByteArray(woff2({{1, nullptr, QByteArray(54, 'h')}})).left(49), malformed},
    };
    for (const Case& c : cases) {
        FontBudget budget{0, 1000};
        EXPECT_EQ(failureOf([&] { readWoff2(c.font, budget); }), c.kind) << c.what;
    }
    FontBudget budget{0, 1000};
    // Only the charge matters here; failureOf catches the failure, which the cases above have
    // already checked.
    failureOf([&] { readWoff2(woff2({}), budget); });
    EXPECT_EQ(budget.spent, 1) << "an empty directory still charges 1";
}

// A transformed glyf stream: the header and the five streams read.
QByteArray transformedGlyf(int glyphs, const QByteArray& contours, const QByteArray& points, const QByteArray& flags,
                           const QByteArray& glyphStream, const QByteArray& composites)
{
    Bytes s;
    s.u16(0).u16(0).u16(glyphs).u16(0);
    for (const QByteArray* stream : {&contours, &points, &flags, &glyphStream, &composites})
        s.u32(std::uint32_t(stream->size()));
    // The header has seven sizes. The last two, for bounding boxes and instructions, are 0, and no
    // bytes are written for them.
    s.u32(0).u32(0);
    for (const QByteArray* stream : {&contours, &points, &flags, &glyphStream, &composites})
        s.raw(*stream);
    return s;
}

TEST(Woff2Glyphs, SimpleEmptyAndCompositeGlyphs)
{
    // Glyph 0 empty; glyph 1 contours of 3 and 0 points; glyph 2 a composite
    // of glyph 1 whose instructions follow.
    const QByteArray contours = Bytes().u16(0).u16(2).u16(0xFFFF);
    const QByteArray points = Bytes().u8(3).u8(0);
    const QByteArray flags = Bytes().bytes({0x80 | 1, 0, 11});  // off-curve dy +5, on-curve dy -5, on-curve dx +5
    const QByteArray glyphStream = Bytes().bytes({5, 5, 5, 0, 7});  // three deltas, glyph 1's and glyph 2's instruction lengths
    // Flag 0x0002 makes the two bytes an offset of (10, 0), and 0x0100 announces instructions.
    // That is why the glyph stream has to hold an instruction length for glyph 2 as well.
    const QByteArray composites = Bytes().u16(0x0002 | 0x0100).u16(1).u8(10).u8(0);
    FontBudget budget{0, 1000};
    const auto raws = FontReaders::woff2Glyphs(FontBytes(transformedGlyf(3, contours, points, flags, glyphStream, composites)), 3, budget);
    ASSERT_EQ(raws.size(), 3u);
    EXPECT_TRUE(std::get<FontFile::Outline>(raws[0]).empty());
    using Point = FontFile::Point;
    // The deltas add up from the origin: +5 in y gives (0,5), -5 returns to (0,0), +5 in x ends at
    // (5,0). The contour of 0 points stays in the outline as an empty one.
    EXPECT_EQ(std::get<FontFile::Outline>(raws[1]),
              (FontFile::Outline{{Point{0, 5, false}, Point{0, 0, true}, Point{5, 0, true}}, {}}));
    EXPECT_EQ(std::get<std::vector<FontFile::Component>>(raws[2]),
              (std::vector<FontFile::Component>{{1, {1, 0, 0, 1, 10, 0}}}));
    EXPECT_EQ(budget.spent, 3 + 12);
}

TEST(Woff2Glyphs, CountsAndStreamsMustAgree)
{
    const QByteArray one = Bytes().u16(1);
    FontBudget budget{0, 1000};
    EXPECT_EQ(failureOf([&] { FontReaders::woff2Glyphs(FontBytes(transformedGlyf(2, one, {}, {}, {}, {})), 3, budget); }), malformed)
        << "numGlyphs differs from maxp";
    EXPECT_EQ(failureOf([&] {
                  // The glyph announces two points but has a single flag byte, so reading fails at
                  // the second point.
                  FontReaders::woff2Glyphs(FontBytes(transformedGlyf(1, one, Bytes().u8(2), Bytes().u8(0), Bytes().u8(1), {})), 1, budget);
              }),
              malformed)
        << "the flag stream ends inside the glyph";
    QByteArray truncated = transformedGlyf(1, one, {}, {}, {}, {});
    // Only the contour stream has any bytes, so the byte cut off is the second of the two it
    // announces.
    truncated.chop(1);
    EXPECT_EQ(failureOf([&] { FontReaders::woff2Glyphs(FontBytes(truncated), 1, budget); }), malformed)
        << "a stream outside the table";
}

}  // namespace
