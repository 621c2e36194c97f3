// @font-face blocks: the descriptors read, the source chosen, its decoding.

#include "fonts/FontFace.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

const QString source = QStringLiteral("data:font/woff2;base64,AAEC");

// The block may be a temporary that is gone before a test looks at source(), so the tests rely on
// the face keeping that text alive.
std::optional<FontFace> parse(const QString& block)
{
    return FontFace::parse(block);
}

// Quotes and outer blanks go, but a comma does not split the value: the list "A, B" is one family
// name. A missing family and an empty one both reject the whole block.
TEST(FontFace, FamilyIsTrimmedAndLowercased)
{
    const auto face = parse(QStringLiteral("font-family: \"My Font\" ; src: url(%1)").arg(source));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->family(), QStringLiteral("my font"));
    EXPECT_EQ(face->source(), source);
    EXPECT_EQ(parse(QStringLiteral("font-family: A, B; src: url(%1)").arg(source))->family(), QStringLiteral("a, b"));
    EXPECT_FALSE(parse(QStringLiteral("src: url(%1)").arg(source))) << "no family";
    EXPECT_FALSE(parse(QStringLiteral("font-family: ''; src: url(%1)").arg(source))) << "an empty family";
}

// Each entry of the src list is tried in order, and one that cannot be used is passed over rather
// than failing the block. An unknown format, a tech() condition, local() and a remote URL all make
// an entry unusable. A closing parenthesis belongs to the URL only inside quotes; unquoted, it
// ends the URL, and the leftover text spoils the entry. The data scheme matches in either case,
// but the source keeps its spelling.
TEST(FontFace, TheFirstAcceptableSourceWins)
{
    struct Case {
        const char* src;
        std::optional<QString> chosen;
    };
    const QString other = QStringLiteral("data:font/ttf;base64,AAAA");
    const std::vector<Case> cases = {
        {"url(data:font/woff2;base64,AAEC) format(\"woff2\")", source},
        {"url(data:font/woff2;base64,AAEC) format(svg)", std::nullopt},
        {"url(data:font/woff2;base64,AAEC)", source},
        {"url(data:font/woff2;base64,AAEC) format(woff2) tech(color-COLRv1)", std::nullopt},
        {"local(X), url('data:font/woff2;base64,AAEC')", source},
        {"url(data:font/woff2;base64,AAEC), url(data:font/ttf;base64,AAAA)", source},
        {"url(https://example.test/font.woff2), url(data:font/ttf;base64,AAAA) format('truetype')", other},
        {"local(X)", std::nullopt},
        {"url(\"data:font/woff2;base64,AAEC\"", std::nullopt},
        {"URL( DATA:font/woff2;base64,AAEC )", QStringLiteral("DATA:font/woff2;base64,AAEC")},
        {"url(\"data:x;base64,a)b\") format(opentype)", QStringLiteral("data:x;base64,a)b")},
        {"url(data:x;base64,a)b) format(opentype)", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto face = parse(QStringLiteral("font-family: f; src: ") + QString::fromUtf8(c.src));
        // A rejected block is compared as nullopt, so a case without a choice expects parse itself
        // to fail.
        EXPECT_EQ(face ? std::optional<QString>(face->source().toString()) : std::nullopt, c.chosen) << c.src;
    }
    EXPECT_FALSE(parse(QStringLiteral("font-family: f; src: url(%1); src: local(X)").arg(source)))
        << "a later src replaces an earlier one, even by nothing";
}

// Keywords match only in lower case, so "Bold" and "Italic" leave the defaults. Zero and a
// reversed range also fall back to 400, while an unknown word between two numbers is skipped: "100
// x 900" gives 100 to 900.
TEST(FontFace, WeightsAndStyle)
{
    struct Case {
        const char* declarations;
        int lo, hi;
        bool italic;
    };
    const std::vector<Case> cases = {
        {"font-weight: 300 700", 300, 700, false},
        {"font-weight: bold", 700, 700, false},
        {"font-weight: normal", 400, 400, false},
        {"font-weight: 0", 400, 400, false},
        {"font-weight: 800 200", 400, 400, false},
        {"font-weight: bolder", 400, 400, false},
        {"font-weight: Bold", 400, 400, false},
        {"font-weight: 100 x 900", 100, 900, false},
        {"font-style: oblique 10deg", 400, 400, true},
        {"font-style: Italic", 400, 400, false},
        {"font-style: italic; font-style: normal", 400, 400, false},
    };
    for (const Case& c : cases) {
        // Both values go into one arg call, so a percent sign in the first could not be taken for
        // the second placeholder.
        const auto face = parse(QStringLiteral("font-family: f; %1; src: url(%2)").arg(QString::fromUtf8(c.declarations), source));
        ASSERT_TRUE(face) << c.declarations;
        EXPECT_EQ(face->minWeight(), c.lo) << c.declarations;
        EXPECT_EQ(face->maxWeight(), c.hi) << c.declarations;
        EXPECT_EQ(face->italic(), c.italic) << c.declarations;
    }
}

TEST(FontFace, SemicolonsInsideQuotesAndParenthesesDoNotSplit)
{
    const auto face = parse(QStringLiteral("font-family: 'a;b'; src: url(\"data:x;base64,QUJD\")"));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->family(), QStringLiteral("a;b"));
    EXPECT_EQ(face->decodedSource(), QByteArray("ABC"));
}

TEST(FontFace, TheSourceSharesTheSheetsText)
{
    const QString sheet = QStringLiteral("@font-face { font-family: f; src: url(%1) }").arg(source);
    const qsizetype open = sheet.indexOf(u'{') + 1;
    // The range starts just after the opening brace and its length stops short of the closing one.
    const auto face = FontFace::parse(sheet, open, sheet.lastIndexOf(u'}') - open);
    ASSERT_TRUE(face);
    // Equal addresses, not just equal text, show that the source was not copied out of the sheet.
    EXPECT_EQ(face->source().data(), sheet.constData() + sheet.indexOf(source));
}

TEST(FontFace, DecodesOnlyBase64DataOfBoundedSize)
{
    // The optional is dereferenced unchecked, so each URI here must be accepted by parse; what is
    // tested is the decoding that comes after. The marker matches in any case and whitespace in
    // the data is skipped, while a missing comma, a short last group and padding before the end
    // all fail.
    auto decoded = [](const QString& uri) { return parse(QStringLiteral("font-family: f; src: url(%1)").arg(uri))->decodedSource(); };
    EXPECT_EQ(decoded(QStringLiteral("data:font/woff;BASE64,QUJD\n REVG")), QByteArray("ABCDEF"));
    EXPECT_EQ(decoded(QStringLiteral("data:font/woff;base64,QUI=")), QByteArray("AB"));
    EXPECT_FALSE(decoded(QStringLiteral("data:font/woff,ABC"))) << "percent-encoded data is not read";
    EXPECT_FALSE(decoded(QStringLiteral("data:font/woff;base64")));
    EXPECT_FALSE(decoded(QStringLiteral("data:font/woff;base64,QUJ")));
    EXPECT_FALSE(decoded(QStringLiteral("data:font/woff;base64,QU=JD")));
    const QString header = QStringLiteral("data:font/woff;base64,");
    // The limit counts the header too, so this URI is exactly maxSourceBytes long.
    const QString longest = header + QString(FontFace::maxSourceBytes - header.size(), u'A');
    EXPECT_TRUE(decoded(longest));
    // Four more characters keep the base64 groups whole, so only the length can cause the refusal.
    EXPECT_FALSE(decoded(longest + QStringLiteral("AAAA")));
}

}  // namespace
