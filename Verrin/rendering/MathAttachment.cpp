/*
 * Typesets formulas into attachment characters and paints them later. buildMathAttachment lays out
 * the TeX and stores each piece, with the whole source, in the format of its own character; TeX
 * that fails becomes styled source text. drawMathAttachment paints one stored piece, resolving
 * colours against the theme it is given then.
 */
#include "Verrin/rendering/MathAttachment.h"

#include "Verrin/rendering/TextAttributes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <memory>

namespace verrin {

namespace {

double pageSize(const QFont& font)
{
    return font.pointSizeF() / fontPointsPerPagePixel;
}

}  // namespace

QString MathAttachment::markdown(const QString& latex, bool display)
{
    const QString delimiter = display ? QStringLiteral("$$") : QStringLiteral("$");
    return delimiter + latex + delimiter;
}

QColor readableFormulaColor(const QColor& color, bool dark)
{
    const QColor srgb = color.toRgb();
    const double luma = 0.2126 * srgb.redF() + 0.7152 * srgb.greenF() + 0.0722 * srgb.blueF();
    const auto moved = [&](double target, double fraction) {
        const auto toward = [&](double channel) { return float(channel + (target - channel) * fraction); };
        return QColor::fromRgbF(toward(srgb.redF()), toward(srgb.greenF()), toward(srgb.blueF()), srgb.alphaF());
    };
    // The further the luma is past the limit, the stronger the move. Pure blue on a dark page has
    // luma 0.0722, so it goes 0.5278 of the way to white; on a light page white goes halfway to
    // black. The added 0.15 or 0.1 makes the move noticeable even just past the limit.
    if (dark && luma < 0.45)
        return moved(1, std::min(0.45 - luma + 0.15, 1.0));
    if (!dark && luma > 0.6)
        return moved(0, std::min(luma - 0.6 + 0.1, 1.0));
    return color;
}

void drawMathAttachment(QPainter& painter, const MathAttachment& attachment, QPointF baseline, const Theme& theme)
{
    const bool dark = theme.effectiveScheme() == ColorScheme::dark;
    ColorAdapter adapt;
    if (theme.isOn(ThemeSheet::Element::maths, QStringLiteral("formula-colors")))
        adapt = [dark](const QColor& own) { return readableFormulaColor(own, dark); };
    else
        adapt = [link = theme.resolved(theme.link)](const QColor&) { return link; };
    drawFormula(painter, attachment.piece, baseline, theme.resolved(attachment.color), adapt);
}

AttributedText buildMathAttachment(const QString& latex, bool display, const QFont& font, const ThemeColor& color,
                                   const Theme& theme, const QTextCharFormat& base, MathMacros& macros,
                                   FormatCache& formats)
{
    const double size = pageSize(font);
    std::vector<MathFormula> pieces;
    try {
        pieces = layoutFormula(latex, display, macros, size * 1.1);
    } catch (const MathError&) {
        QTextCharFormat source = base;
        source.setFont(theme.codeFont(ThemeSheet::Element::code, size * 0.88, QFont::Normal));
        source.setProperty(TextProperty::inlineCode, true);
        return AttributedText(MathAttachment::markdown(latex, display), source);
    }
    AttributedText text;
    QTextCharFormat gap = base;
    gap.setProperty(TextProperty::mathGap, true);
    for (size_t i = 0; i < pieces.size(); ++i) {
        MathFormula& piece = pieces[i];
        if (i > 0 && piece.spaceBefore > 0) {
            // The gap is rounded to whole em spaces, at least one: at size 16 a space of 32 gives
            // two, and a space of 5 still one. The lower bound on size keeps the division from
            // zero.
            const long long ems = std::llround(piece.spaceBefore / std::max(size, 1.0));
            text.append(QString(qsizetype(std::max(ems, 1LL)), QChar(0x2003)), gap);
        } else if (i > 0 && display) {
            // Display pieces that touch still get a character between them. Its negative letter
            // spacing takes back its own width, so it adds no visible room.
            QTextCharFormat hidden = gap;
            hidden.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            hidden.setFontLetterSpacing(-QFontMetricsF(font).horizontalAdvance(QChar(0x00A0)));
            text.append(QString(QChar(0x00A0)), hidden);
        }
        // The page draws and copies a formula; its parsed nodes, which take
        // more memory than the rest of it, are for describing it in words.
        // Its items are kept for as long as the page: without the room they
        // grew into.
        piece.nodes.reset();
        piece.items.shrink_to_fit();
        // The piece is moved from here, so its trimming has to come first.
        const auto attachment =
            std::make_shared<const MathAttachment>(MathAttachment{std::move(piece), latex, display, color, i > 0});
        text.append(QString(QChar::ObjectReplacementCharacter),
                    formats.attachmentFormat(base, TextObject::formula, QVariant::fromValue(attachment)));
    }
    return text;
}

}  // namespace verrin
