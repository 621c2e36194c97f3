#include "math/MathFont.h"
#include "math/MathFormula.h"
#include "math/Typesetter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace verrin;
using namespace verrin::math;

namespace {

constexpr double size = 20;

const MathFont& sharedFont()
{
    return *MathFont::shared();
}

// A MATH constant in points at the formula size, in text and display style.
double constantAt(MathFont::Constant which)
{
    return sharedFont().constant(which) * size / sharedFont().unitsPerEm();
}

MathFormula single(const QString& latex, bool display = false)
{
    MathMacros page;
    return layoutSingleFormula(latex, display, page, size);
}

std::vector<MathFormula> pieces(const QString& latex, bool display = false)
{
    MathMacros page;
    return layoutFormula(latex, display, page, size);
}

double widthOf(const QString& latex, bool display = false)
{
    return single(latex, display).width;
}

template <class T> std::vector<T> itemsOf(const std::vector<Item>& items)
{
    std::vector<T> found;
    for (const Item& item : items) {
        if (const auto* value = std::get_if<T>(&item.value))
            found.push_back(*value);
        if (const auto* mirrored = std::get_if<Item::Mirrored>(&item.value)) {
            const std::vector<T> inner = itemsOf<T>(mirrored->items);
            found.insert(found.end(), inner.begin(), inner.end());
        }
    }
    return found;
}

MathError::Kind failure(const QString& latex, double at)
{
    MathMacros page;
    try {
        layoutFormula(latex, false, page, at);
    } catch (const MathError& error) {
        return error.kind;
    }
    ADD_FAILURE() << "laid out " << latex.toStdString() << " at " << at;
    return MathError::Kind::noFont;
}

// The formula drawn black on white, its baseline `margin` below its ascent.
QImage drawn(const MathFormula& formula, double margin = 4)
{
    QImage image(int(std::ceil(formula.width + 2 * margin)), int(std::ceil(formula.ascent + formula.descent + 2 * margin)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawFormula(painter, formula, QPointF(margin, margin + formula.ascent), Qt::black);
    return image;
}

bool dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

}  // namespace

TEST(Typesetter, SpacesAtomsByKindAndStyle)
{
    const double a = widthOf(QStringLiteral("a"));
    const double plus = widthOf(QStringLiteral("+"));
    const double equals = widthOf(QStringLiteral("="));
    const double medium = 4 * size / 18;
    const double thick = 5 * size / 18;
    EXPECT_NEAR(widthOf(QStringLiteral("a+a")), 2 * a + plus + 2 * medium, 1e-9);
    EXPECT_NEAR(widthOf(QStringLiteral("a=a")), 2 * a + equals + 2 * thick, 1e-9);
    // A binary operator with no left operand, or before a relation, is ordinary.
    EXPECT_NEAR(widthOf(QStringLiteral("+a")), plus + a, 1e-9);
    EXPECT_NEAR(widthOf(QStringLiteral("a+=a")), 2 * a + plus + equals + 2 * thick, 1e-9);
    // In script style the medium and thick spaces vanish, the thin one after an operator stays.
    const Typesetter typesetter(sharedFont(), size);
    const NodeList sum = parseFormula(QStringLiteral("a+a"), *std::make_unique<MathMacros>()).nodes;
    const Box script = typesetter.list(sum, Style::script);
    const NodeList letter = parseFormula(QStringLiteral("a"), *std::make_unique<MathMacros>()).nodes;
    const NodeList sign = parseFormula(QStringLiteral("+"), *std::make_unique<MathMacros>()).nodes;
    EXPECT_NEAR(script.width, 2 * typesetter.list(letter, Style::script).width + typesetter.list(sign, Style::script).width,
                1e-9);
    // A colour does not interrupt spacing.
    EXPECT_NEAR(widthOf(QStringLiteral("a\\color{red}+a")), 2 * a + plus + 2 * medium, 1e-9);
}

TEST(Typesetter, CutsPiecesAfterRelationsAndAtWideSpaces)
{
    const std::vector<MathFormula> relation = pieces(QStringLiteral("a=b"));
    ASSERT_EQ(relation.size(), 2u);
    // The thick space after the relation stays in the first piece.
    EXPECT_NEAR(relation[0].width, widthOf(QStringLiteral("a")) + widthOf(QStringLiteral("=")) + 2 * 5 * size / 18,
                1e-9);
    EXPECT_EQ(relation[1].spaceBefore, 0);
    EXPECT_EQ(pieces(QStringLiteral("a=-b")).size(), 2u);
    EXPECT_EQ(pieces(QStringLiteral("a=(b)")).size(), 2u);
    EXPECT_EQ(pieces(QStringLiteral("(a=)")).size(), 1u);  // a relation before a closing delimiter

    const std::vector<MathFormula> quad = pieces(QStringLiteral("a\\quad b"));
    ASSERT_EQ(quad.size(), 2u);
    EXPECT_NEAR(quad[1].spaceBefore, size, 1e-9);
    EXPECT_EQ(pieces(QStringLiteral("a\\hspace{0.99em}b")).size(), 1u);
    EXPECT_EQ(pieces(QStringLiteral("\\quad a")).size(), 1u);
    EXPECT_NEAR(pieces(QStringLiteral("\\quad a"))[0].spaceBefore, size, 1e-9);

    const std::vector<MathFormula> empty = pieces(QString());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].width, 0);
    EXPECT_EQ(empty[0].ascent + empty[0].descent, 0);
    // Every piece carries the whole formula.
    EXPECT_EQ(relation[0].nodes, relation[1].nodes);
    EXPECT_EQ(relation[1].latex, QStringLiteral("a=b"));
}

TEST(Typesetter, FailsOnlyForItsLimits)
{
    EXPECT_EQ(failure(QString(), 0), MathError::Kind::tooBig);
    EXPECT_EQ(failure(QString(), -1), MathError::Kind::tooBig);
    EXPECT_EQ(failure(QString(), 1000.0001), MathError::Kind::tooBig);
    EXPECT_EQ(failure(QString(), std::numeric_limits<double>::infinity()), MathError::Kind::tooBig);
    EXPECT_EQ(failure(QString(), std::nan("")), MathError::Kind::tooBig);
    EXPECT_EQ(failure(QString(10001, u'x'), 10), MathError::Kind::tooLong);
    EXPECT_EQ(failure(QStringLiteral("a\\hspace{10em}b\\hspace{10em}c"), 1000), MathError::Kind::tooBig);
    MathMacros page;
    EXPECT_NO_THROW(layoutFormula(QString(), false, page, 1000));
    EXPECT_NO_THROW(layoutFormula(QString(10000, u'x'), false, page, 1));
    EXPECT_NO_THROW(layoutFormula(QStringLiteral("\\unknowncommand"), false, page, 10));
}

TEST(Typesetter, SetsFractionsOnTheAxisWithTheFontsRule)
{
    const MathFormula fraction = single(QStringLiteral("\\frac{a}{b}"), true);
    const std::vector<Item::Rule> rules = itemsOf<Item::Rule>(fraction.items);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_NEAR(rules[0].rect.height(), constantAt(MathFont::fractionRuleThickness), 1e-9);
    EXPECT_NEAR(rules[0].rect.center().y(), constantAt(MathFont::axisHeight), 1e-9);
    // Side space of 0.12 em on each side of the bar.
    EXPECT_NEAR(rules[0].rect.left(), 0.12 * size, 1e-9);
    EXPECT_NEAR(fraction.width, rules[0].rect.width() + 0.24 * size, 1e-9);
    // The display shifts put the numerator at least its shift up.
    const std::vector<Item::Glyph> glyphs = itemsOf<Item::Glyph>(fraction.items);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_GE(glyphs[0].at.y(), constantAt(MathFont::fractionNumeratorDisplayStyleShiftUp) - 1e-9);
    EXPECT_LE(glyphs[1].at.y(), -constantAt(MathFont::fractionDenominatorDisplayStyleShiftDown) + 1e-9);
    // Text style sets the parts in the script size.
    const std::vector<Item::Glyph> inline_ = itemsOf<Item::Glyph>(single(QStringLiteral("\\frac{a}{b}")).items);
    EXPECT_NEAR(inline_[0].size, size * 0.7, 1e-9);
    // A binomial has no bar and delimiters at least 2.39 em tall in display style.
    const MathFormula binomial = single(QStringLiteral("\\binom{n}{k}"), true);
    EXPECT_TRUE(itemsOf<Item::Rule>(binomial.items).empty());
    EXPECT_GE(binomial.ascent + binomial.descent, 2.39 * size - 1e-9);
}

TEST(Typesetter, PlacesScriptsAndLimitsByTheFontsShifts)
{
    const MathFormula power = single(QStringLiteral("x^2"));
    const std::vector<Item::Glyph> glyphs = itemsOf<Item::Glyph>(power.items);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_GE(glyphs[1].at.y(), constantAt(MathFont::superscriptShiftUp) - 1e-9);
    EXPECT_NEAR(glyphs[1].size, 0.7 * size, 1e-9);
    EXPECT_NEAR(glyphs[1].at.x(), widthOf(QStringLiteral("x")), 1e-9);  // after the italic correction
    EXPECT_NEAR(power.width, glyphs[1].at.x() + widthOf(QStringLiteral("2")) * 0.7 +
                                 constantAt(MathFont::spaceAfterScript), 0.5);

    // A sum in display style takes its limits above and below, inline at the side.
    const std::vector<Item::Glyph> display = itemsOf<Item::Glyph>(single(QStringLiteral("\\sum_{i}^{n}"), true).items);
    ASSERT_EQ(display.size(), 3u);
    EXPECT_GT(display[1].at.y(), single(QStringLiteral("\\sum"), true).ascent);
    EXPECT_LT(display[2].at.y(), -single(QStringLiteral("\\sum"), true).descent);
    const std::vector<Item::Glyph> side = itemsOf<Item::Glyph>(single(QStringLiteral("\\sum\\nolimits_{i}^{n}"), true).items);
    EXPECT_GT(side[1].at.x(), side[0].at.x() + 0.5 * size);
    // The large variant is chosen in display style only.
    EXPECT_NE(display[0].glyph, itemsOf<Item::Glyph>(single(QStringLiteral("\\sum")).items)[0].glyph);
}

TEST(Typesetter, StretchesDelimitersAndRadicalsWithTheirContent)
{
    const auto height = [](const QString& latex) {
        const MathFormula formula = single(latex, true);
        return formula.ascent + formula.descent;
    };
    EXPECT_GT(height(QStringLiteral("\\left(\\frac{\\frac{a}{b}}{\\frac{c}{d}}\\right)")),
              height(QStringLiteral("\\left(a\\right)")) * 2);
    // Far past the largest variant, the assembly reaches the height asked.
    const double tall = 10 * size;
    EXPECT_GE(height(QStringLiteral("\\left(\\rule{1em}{10em}\\right)")), 0.901 * (tall - 2 * constantAt(MathFont::axisHeight)));
    // An empty group still gets delimiters of twice the axis height.
    EXPECT_GE(height(QStringLiteral("\\left(\\right)")), 0.901 * 2 * constantAt(MathFont::axisHeight) - 1e-9);

    // The radical's bar starts where the sign ends and meets the sign's top.
    const MathFormula root = single(QStringLiteral("\\sqrt{\\frac{a}{b}}"), true);
    const std::vector<Item::Rule> bar = itemsOf<Item::Rule>(root.items);
    ASSERT_EQ(bar.size(), 2u);  // the fraction's and the radical's
    const Item::Glyph sign = itemsOf<Item::Glyph>(root.items).front();
    const QRectF signInk = sharedFont().bounds(sign.glyph);
    const double k = sign.size / sharedFont().unitsPerEm();
    EXPECT_NEAR(sign.at.y() + (signInk.y() + signInk.height()) * k, bar[1].rect.bottom(), 1e-6);
    EXPECT_NEAR(sign.at.x() + sharedFont().advance(sign.glyph) * k, bar[1].rect.left(), 1e-6);
    // A degree whose kern before is negative still starts at 0.
    const MathFormula cube = single(QStringLiteral("\\sqrt[3]{x}"));
    for (const Item::Glyph& glyph : itemsOf<Item::Glyph>(cube.items))
        EXPECT_GE(glyph.at.x(), 0);
}

TEST(Typesetter, TagsDisplayFormulasOnly)
{
    const double plain = widthOf(QStringLiteral("a"), true);
    const std::vector<MathFormula> tagged = pieces(QStringLiteral("a\\tag{1}"), true);
    const std::vector<Item::Text> texts = itemsOf<Item::Text>(tagged.back().items);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("(1)"));
    EXPECT_NEAR(texts[0].at.x(), plain + 2 * size, 1e-9);
    EXPECT_NEAR(pieces(QStringLiteral("a\\tag{1}"))[0].width, widthOf(QStringLiteral("a")), 1e-9);
}

TEST(Typesetter, SetsMatricesAndBoxes)
{
    const MathFormula matrix = single(QStringLiteral("\\begin{matrix} a & b \\\\ c & d \\end{matrix}"));
    const std::vector<Item::Glyph> cells = itemsOf<Item::Glyph>(matrix.items);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_GE(cells[1].at.x() - cells[0].at.x(), widthOf(QStringLiteral("a")) + size - 1e-9);  // a gap of 1 em
    // Centred on the axis.
    EXPECT_NEAR((matrix.ascent - matrix.descent) / 2, constantAt(MathFont::axisHeight), 1e-9);
    // Phantoms keep their extent and draw nothing; a lap adds no width.
    const MathFormula phantom = single(QStringLiteral("\\phantom{x}"));
    EXPECT_TRUE(phantom.items.empty());
    EXPECT_NEAR(phantom.width, widthOf(QStringLiteral("x")), 1e-9);
    EXPECT_NEAR(widthOf(QStringLiteral("a\\rlap{xyz}")), widthOf(QStringLiteral("a")), 1e-9);
    // A negated ordinary symbol is spaced as a relation.
    EXPECT_GT(widthOf(QStringLiteral("a\\not\\in b")), widthOf(QStringLiteral("a")) * 2);
    // Unknown commands show their source in red.
    const std::vector<Item::Text> error = itemsOf<Item::Text>(single(QStringLiteral("\\nosuchthing")).items);
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0].font, TextFont::mono);
    EXPECT_EQ(error[0].color, (RGBA{0.85, 0.1, 0.1, 1}));
}

TEST(FormulaDrawing, DrawsBarsJoinedSignsAndColours)
{
    const MathFormula fraction = single(QStringLiteral("\\frac{a}{b}"), true);
    const QImage image = drawn(fraction);
    const Item::Rule bar = itemsOf<Item::Rule>(fraction.items)[0];
    const int row = int(4 + fraction.ascent - bar.rect.center().y());
    for (int x = int(4 + bar.rect.left() + 1); x < int(4 + bar.rect.right() - 1); ++x)
        ASSERT_TRUE(dark(image, x, row)) << x;

    // The radical's overbar joins its sign: no light pixel on the bar's row
    // from the sign's last column to the bar.
    MathMacros page;
    const MathFormula root = layoutSingleFormula(QStringLiteral("\\sqrt{x}"), false, page, 60);
    const QImage rootImage = drawn(root);
    const Item::Rule overbar = itemsOf<Item::Rule>(root.items)[0];
    const int barRow = int(4 + root.ascent - overbar.rect.center().y());
    for (int x = int(4 + overbar.rect.left() - 2); x < int(4 + overbar.rect.right() - 1); ++x)
        ASSERT_TRUE(dark(rootImage, x, barRow)) << x;

    // Own colours pass through the adapter; items without one never do.
    const MathFormula red = single(QStringLiteral("\\textcolor{red}{x}y"));
    int adapted = 0;
    QImage canvas(int(red.width) + 8, int(red.ascent + red.descent) + 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    drawFormula(painter, red, QPointF(4, 4 + red.ascent), Qt::black, [&](const QColor& color) {
        ++adapted;
        EXPECT_EQ(color, QColor(Qt::red));
        return QColor(Qt::green);
    });
    painter.end();
    EXPECT_EQ(adapted, 1);
    bool green = false;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width() / 2; ++x)
            green |= qGreen(canvas.pixel(x, y)) > 200 && qRed(canvas.pixel(x, y)) < 100;
    EXPECT_TRUE(green);
    // Drawing twice gives the same picture.
    EXPECT_EQ(drawn(fraction), image);
}
