/*
 * Pins down which bytes XMLReader::read accepts, which SVGError it throws for the others, and what
 * Element tree it builds. Refusals go through errorOf, which turns a thrown SVGError into a value
 * to compare, while tests of the result look at the tree itself. Small builders make documents
 * that sit exactly on a limit or one past it, so that an off-by-one in the reader shows. The last
 * two tests cover attribute lookup in Element and the Budget counter on their own.
 */
#include "SVGTestSupport.h"

#include "svg/SVGError.h"
#include "svg/XMLReader.h"

#include <gtest/gtest.h>

using namespace verrin::svg;
using verrin::svg::test::tree;

namespace {

// The error that reading `bytes` throws, or none.
std::optional<SVGError> errorOf(const QByteArray& bytes)
{
    // Exceptions of other types pass through and fail the test, so they are not mistaken for an
    // accepted document.
    try {
        XMLReader::read(bytes);
    } catch (const SVGError& error) {
        return error;
    }
    return std::nullopt;
}

std::optional<SVGError> errorOf(const QString& text)
{
    return errorOf(text.toUtf8());
}

// Shared by the tests that refuse a declaration; malformed subsets are expected to give a
// different error.
const SVGError dtdEntities = SVGError::unsupported(QStringLiteral("DTD entities"));

// A document of exactly `size` bytes: an svg root padded with a comment.
QByteArray documentOfSize(qsizetype size)
{
    // Both ends are 9 bytes long, so `size` must be at least 18; a size of 20 gives 2 bytes of
    // padding. Inside a comment the padding adds neither elements nor text.
    const QByteArray start = "<svg><!--";
    const QByteArray end = "--></svg>";
    return start + QByteArray(size - start.size() - end.size(), 'x') + end;
}

// The subset is refused or accepted for its declarations alone when `body` is left at its default,
// as that root refers to no entity.
QString entityDocument(const QString& declarations, const QString& body = QStringLiteral("<svg/>"))
{
    return u"<!DOCTYPE svg [\n"_qs + declarations + u"\n]>\n"_qs + body;
}

}  // namespace

TEST(XMLReader, AcceptsDocumentsUpToTheSizeLimit)
{
    EXPECT_FALSE(errorOf(documentOfSize(XMLReader::maxDocumentBytes)));
    EXPECT_EQ(errorOf(documentOfSize(XMLReader::maxDocumentBytes + 1)), SVGError::tooLarge());
}

TEST(XMLReader, CountsElementsAndNesting)
{
    // The root counts as an element, hence the loop from 1: flat(3) is an svg with two g children.
    const auto flat = [](int elements) {
        QString text = QStringLiteral("<svg>");
        for (int i = 1; i < elements; ++i)
            text += QStringLiteral("<g/>");
        return text + QStringLiteral("</svg>");
    };
    // The root is the first level, so nested(3) is an svg around two g elements, one inside the
    // other.
    const auto nested = [](int depth) {
        return u"<svg>"_qs + QStringLiteral("<g>").repeated(depth - 1) + QStringLiteral("</g>").repeated(depth - 1)
            + u"</svg>"_qs;
    };
    EXPECT_FALSE(errorOf(flat(XMLReader::maxElements)));
    EXPECT_EQ(errorOf(flat(XMLReader::maxElements + 1)), SVGError::limit());
    EXPECT_FALSE(errorOf(nested(XMLReader::maxDepth)));
    EXPECT_EQ(errorOf(nested(XMLReader::maxDepth + 1)), SVGError::limit());
    // A malformed end after the limit still reports the limit.
    EXPECT_EQ(errorOf(nested(XMLReader::maxDepth + 1).chopped(6)), SVGError::limit());
}

TEST(XMLReader, RefusesWhatIsNoSVGDocument)
{
    // An `error` of nullopt means that the document must be read without complaint.
    struct Case {
        const char* text;
        std::optional<SVGError> error;
    };
    // The root's local name decides, with its case: a prefix or a foreign namespace does not
    // matter, but SVG in capitals does. Well-formed XML with another root is notSVG, while text
    // that breaks XML's own rules, empty input included, is malformed.
    const Case cases[] = {
        {"<svg/>", std::nullopt},
        {"<s:svg xmlns:s='http://www.w3.org/2000/svg'/>", std::nullopt},
        {"<svg xmlns='urn:other'/>", std::nullopt},
        {"\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><svg/>", std::nullopt},
        {"<SVG/>", SVGError::notSVG()},
        {"<html><svg/></html>", SVGError::notSVG()},
        {"", SVGError::malformed()},
        {"not XML at all", SVGError::malformed()},
        {"<svg><g></svg>", SVGError::malformed()},
        {"<svg/><svg/>", SVGError::malformed()},
        {"<svg a='1' a='2'/>", SVGError::malformed()},
        {"<svg>&undeclared;</svg>", SVGError::malformed()},
    };
    for (const Case& test : cases)
        EXPECT_EQ(errorOf(QByteArray(test.text)), test.error) << test.text;
}

TEST(XMLReader, ReadsOtherEncodingsByTheirMarkOrDeclaration)
{
    // FF FE is the mark of little-endian UTF-16. The loop copies each unit in the machine's own
    // byte order, so this input relies on a little-endian host.
    QByteArray utf16 = "\xFF\xFE";
    // Ranging over a literal also visits its terminating zero, which the test on `c` keeps out of
    // the document.
    for (char16_t c : u"<svg><text>\u00e9</text></svg>")
        if (c)
            utf16 += QByteArray(reinterpret_cast<const char*>(&c), 2);
    EXPECT_EQ(XMLReader::read(utf16).children()[0].text(), u"\u00e9");
    // A lone E9 byte before a tag is not valid UTF-8, so the text comes out right only if the
    // declared encoding is used.
    const QByteArray latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?><svg><text>\xE9</text></svg>";
    EXPECT_EQ(XMLReader::read(latin1).children()[0].text(), u"\u00e9");
}

TEST(XMLReader, ExpandsTheEntitiesOfTheInternalSubset)
{
    // References are expanded in attribute values as well as in text, and the predefined &amp;
    // works beside declared names.
    const Element root = tree(entityDocument(
        QStringLiteral("<!ENTITY fg 'red'>\n<!ENTITY word \"hello\">\n<!ENTITY fg 'blue'>"),
        QStringLiteral("<svg fill='&fg;'><text>&word; &amp; &fg;</text></svg>")));
    EXPECT_EQ(root.attributes().value(u"fill"), u"red");  // the first declaration wins
    EXPECT_EQ(root.children()[0].text(), u"hello & red");

    QString many;
    QString uses;
    // Entity e7 has the value 7, so the expanded text is as long as all the numbers written in a
    // row.
    for (int i = 0; i < XMLReader::maxEntities; ++i) {
        many += QStringLiteral("<!ENTITY e%1 \"%1\">").arg(i);
        uses += QStringLiteral("&e%1;").arg(i);
    }
    // Ten one-digit and 54 two-digit numbers give 118 characters, which holds for a limit of 64
    // entities; a change of maxEntities needs this sum changed too.
    EXPECT_EQ(tree(entityDocument(many, u"<svg><text>"_qs + uses + u"</text></svg>"_qs)).children()[0].text().size(),
              10 + 2 * 54);
    EXPECT_EQ(errorOf(entityDocument(many + u"<!ENTITY extra 'x'>"_qs)), dtdEntities);
    // Declaring a name twice counts twice.
    EXPECT_EQ(errorOf(entityDocument(many.replace(u"e1 "_qs, u"e0 "_qs) + u"<!ENTITY e0 'x'>"_qs)), dtdEntities);
}

TEST(XMLReader, RefusesEntitiesItCannotExpand)
{
    // Parameter entities, external entities, empty values and values that contain a reference are
    // refused on declaration, although the body uses none of them.
    const char* const refused[] = {
        "<!ENTITY % p 'x'>",
        "<!ENTITY %p 'x'>",
        "<!ENTITY ext SYSTEM 'file:///etc/passwd'>",
        "<!ENTITY pub PUBLIC '-//X//EN' 'http://example.com/x.ent'>",
        "<!ENTITY empty ''>",
        "<!ENTITY a 'x'><!ENTITY b '&a;&a;'>",
        "<!ENTITY c '&#x26;'>",
        "%p;",
    };
    for (const char* declaration : refused)
        EXPECT_EQ(errorOf(entityDocument(QString::fromLatin1(declaration))), dtdEntities) << declaration;
    // These break the syntax of the subset itself, so they must not be reported as unsupported
    // entities.
    const char* const malformed[] = {
        "<!ENTITY a 'unclosed>",
        "<!ENTITY a 'x' junk>",
        "<!ATTLIST svg a CDATA 'open",
        "stray text",
    };
    for (const char* declaration : malformed)
        EXPECT_EQ(errorOf(entityDocument(QString::fromLatin1(declaration))), SVGError::malformed()) << declaration;
    EXPECT_EQ(errorOf(QStringLiteral("<!DOCTYPE svg [ <!ENTITY a 'x'>")), SVGError::malformed());
}

// A plain search would find the external entity in the comment, and would end the subset at the
// first ]> in the comment or in the quoted default.
TEST(XMLReader, TokenisesTheSubsetInsteadOfSearchingIt)
{
    // Markup inside comments and quoted strings is no markup.
    const Element root = tree(entityDocument(
        QStringLiteral("<!-- <!ENTITY fake SYSTEM 'x'> ]> -->\n<!ATTLIST svg note CDATA \"]>\">\n<!ENTITY real 'yes'>"),
        QStringLiteral("<svg><text>&real;</text></svg>")));
    EXPECT_EQ(root.children()[0].text(), u"yes");
    // A declaration outside any DOCTYPE is harmless text in a comment.
    EXPECT_FALSE(errorOf(QStringLiteral("<svg><!-- <!ENTITY x SYSTEM 'y'> --></svg>")));
    // Lower-case declarations declare nothing; the subset is removed all the same.
    EXPECT_FALSE(errorOf(entityDocument(QStringLiteral("<!entity a 'x'>"))));
    // The same declaration with a use of `a`: as nothing was declared, the reference is to an
    // unknown entity.
    EXPECT_EQ(errorOf(entityDocument(QStringLiteral("<!entity a 'x'>"), QStringLiteral("<svg>&a;</svg>"))),
              SVGError::malformed());
    // An external identifier alone is never fetched.
    EXPECT_FALSE(errorOf(QStringLiteral(
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg/>")));
}

TEST(XMLReader, BoundsTheExpandedText)
{
    const QString value(1000, u'v');
    // Ends inside the open text element, so the references and `end` must be appended to make it
    // well-formed.
    const QString start = entityDocument(u"<!ENTITY e '"_qs + value + u"'>"_qs, QStringLiteral("<svg><text>"));
    const QString end = QStringLiteral("</text></svg>");
    // The text after the subset is removed, with n references and a padding
    // comment, expands to exactly `size` bytes.
    const auto document = [&](qint64 size) {
        // The 16 are the 14 characters of the declaration around the value and the line break on
        // each side of it. The DOCTYPE with its empty brackets stays and is counted.
        const qsizetype subset = value.size() + 16;
        // Here 1045 - 1016 + 13 + 7 gives 49, so the padding is `size` less 1,000,049. All the
        // text is ASCII, which makes characters and bytes the same.
        const qint64 fixed = start.size() - subset + end.size() + 7;  // "<!---->" around the padding
        const qint64 references = 1000;
        const qint64 padding = size - fixed - references * value.size();
        return start + QStringLiteral("&e;").repeated(references) + u"<!--"_qs + QString(padding, u'p') + u"-->"_qs + end;
    };
    EXPECT_FALSE(errorOf(document(XMLReader::maxExpandedBytes)));
    EXPECT_EQ(errorOf(document(XMLReader::maxExpandedBytes + 1)), SVGError::limit());
    // Ten thousand references to a kilobyte are refused before the text is built.
    EXPECT_EQ(errorOf(start + QStringLiteral("&e;").repeated(10'000) + end), SVGError::limit());
    // An entity used nowhere costs nothing.
    const QString unused = entityDocument(u"<!ENTITY e '"_qs + value + u"'>"_qs,
                                          u"<svg><!--"_qs + QString(XMLReader::maxExpandedBytes - 100, u'p') + u"--></svg>"_qs);
    EXPECT_FALSE(errorOf(unused));
}

TEST(XMLReader, KeysAttributesByLocalName)
{
    const QString xlink = QStringLiteral("xmlns:xlink='http://www.w3.org/1999/xlink'");
    // The first two elements carry the same pair in both orders: the unprefixed attribute wins
    // either way. A prefixed one is used when it stands alone, and of two prefixed ones the first
    // wins.
    const Element root = tree(u"<svg "_qs + xlink + u" xmlns='http://www.w3.org/2000/svg'>"_qs
                              + u"<use href='#plain' xlink:href='#prefixed'/>"_qs
                              + u"<use xlink:href='#prefixed' href='#plain'/>"_qs
                              + u"<use xlink:href='#only'/>"_qs
                              + u"<use a:x='1' b:x='2' xmlns:a='urn:a' xmlns:b='urn:b'/></svg>"_qs);
    EXPECT_EQ(root.children()[0].attributes().value(u"href"), u"#plain");
    EXPECT_EQ(root.children()[1].attributes().value(u"href"), u"#plain");
    EXPECT_EQ(root.children()[2].attributes().value(u"href"), u"#only");
    EXPECT_EQ(root.children()[3].attributes().value(u"x"), u"1");
    // Namespace declarations are no attributes.
    EXPECT_FALSE(root.attributes().contains(u"xlink"));
    EXPECT_FALSE(root.attributes().contains(u"xmlns"));
    // Two attributes named x fall together under one key and the two namespace declarations are
    // dropped, which leaves one entry.
    EXPECT_EQ(root.children()[3].attributes().size(), 1);
}

TEST(XMLReader, JoinsTextRunsAndNumbersElements)
{
    const Element root = tree(QStringLiteral(
        "<svg><text>a<!-- c -->b<![CDATA[c]]>d</text><g>x<g>y</g>z</g><g><g/></g></svg>"));
    const Element& text = root.children()[0];
    // Neither the comment nor the CDATA section may split the run: a, b, c and d arrive as one
    // content item.
    ASSERT_EQ(text.content().size(), 1u);
    EXPECT_EQ(text.content()[0].text, u"abcd");
    const Element& mixed = root.children()[1];
    ASSERT_EQ(mixed.content().size(), 3u);
    EXPECT_TRUE(mixed.content()[0].isText());
    // `child` is a position in children(), not in content(), so the g in the middle item has 0.
    EXPECT_EQ(mixed.content()[1].child, 0);
    EXPECT_EQ(mixed.text(), u"xz");
    // text() gave only the element's own runs, whereas the byte count takes in descendants: x, y
    // and z.
    EXPECT_EQ(mixed.textByteCount(), 3);
    // Counted in UTF-8: 2 bytes for the first letter and 3 for the one in the child.
    EXPECT_EQ(tree(QStringLiteral("<svg>\u00e9<g>\u4e2d</g></svg>")).textByteCount(), 5);

    // The serial runs from 1 through the whole tree in document order; the index starts at 0 again
    // among the children of each parent.
    const auto numbers = [](const Element& e) { return std::pair(e.serial(), e.index()); };
    EXPECT_EQ(numbers(root), std::pair(1, 0));
    EXPECT_EQ(numbers(root.children()[0]), std::pair(2, 0));
    EXPECT_EQ(numbers(root.children()[1]), std::pair(3, 1));
    EXPECT_EQ(numbers(root.children()[1].children()[0]), std::pair(4, 0));
    EXPECT_EQ(numbers(root.children()[2]), std::pair(5, 2));
    EXPECT_EQ(numbers(root.children()[2].children()[0]), std::pair(6, 0));
}

// An animated value hides the base value of the same name, a name without one falls back to the
// base, and a name in neither gives nullopt.
TEST(Element, ReadsTheAnimatedValueFirst)
{
    Element::Data data;
    data.attributes = Attributes({{QStringLiteral("x"), QStringLiteral("1")}, {QStringLiteral("y"), QStringLiteral("2")}});
    data.animated = Attributes({{QStringLiteral("x"), QStringLiteral("5")}});
    const Element element(std::move(data));
    EXPECT_EQ(element.attribute(u"x"), u"5");
    EXPECT_EQ(element.attribute(u"y"), u"2");
    EXPECT_EQ(element.attribute(u"z"), std::nullopt);
}

TEST(Budget, IsOverOnlyPastItsLimit)
{
    Budget budget(10);
    EXPECT_TRUE(budget.charge(10));
    EXPECT_FALSE(budget.over());
    // Once past the limit a budget stays over: a charge of 0 still fails, and a negative charge
    // gives nothing back, so 11 remains spent.
    EXPECT_FALSE(budget.charge(1));
    EXPECT_FALSE(budget.charge(0));
    EXPECT_FALSE(budget.charge(-5));
    EXPECT_EQ(budget.spent(), 11);
    Budget other(10);
    EXPECT_TRUE(other.charge(3));  // budgets are independent
    // Adding the largest value to the 3 already spent would overflow; the sum must stop at the
    // maximum instead of wrapping to a negative number.
    other.charge(std::numeric_limits<qint64>::max());
    EXPECT_EQ(other.spent(), std::numeric_limits<qint64>::max());
}
