#include "Verrin/rendering/MathAttachment.h"

#include "Verrin/rendering/TextAttributes.h"

#include <QFontMetricsF>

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

AttributedText buildMathAttachment(const QString& latex, bool display, const QFont& font, const ThemeColor& color,
                                   const Theme& theme, const QTextCharFormat& base, MathMacros& macros)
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
        const MathFormula& piece = pieces[i];
        if (i > 0 && piece.spaceBefore > 0) {
            const long long ems = std::llround(piece.spaceBefore / std::max(size, 1.0));
            text.append(QString(qsizetype(std::max(ems, 1LL)), QChar(0x2003)), gap);
        } else if (i > 0 && display) {
            QTextCharFormat hidden = gap;
            hidden.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            hidden.setFontLetterSpacing(-QFontMetricsF(font).horizontalAdvance(QChar(0x00A0)));
            text.append(QString(QChar(0x00A0)), hidden);
        }
        QTextCharFormat object = base;
        object.setObjectType(TextObject::formula);
        object.setProperty(TextProperty::attachment,
                           QVariant::fromValue(std::make_shared<const MathAttachment>(
                               MathAttachment{piece, latex, display, color})));
        text.append(QString(QChar::ObjectReplacementCharacter), object);
    }
    return text;
}

}  // namespace verrin
