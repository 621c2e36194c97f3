/*
 * Answers each request for a font or colour from the host's appearance where it has one, and from
 * the system otherwise. Fonts are tried in a fixed order: the host's closure, then its named
 * family if installed, then a system face. The host's font scale reaches the closures and the
 * named family, while the system fallback keeps the unscaled size. Emphasis is added to a finished
 * font by addingTraits, which checks that the face really has it.
 */
#include "QuilletEditor/EditorTheme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

namespace verrin {

namespace {

// The increment over the base size of a heading level.
double headingIncrement(int level)
{
    // With the base size 17, levels 1 to 5 come to 30, 25, 21, 19 and 18 points.
    switch (level) {
    case 1:
        return 13;
    case 2:
        return 8;
    case 3:
        return 4;
    case 4:
        return 2;
    case 5:
        return 1;
    default:
        return 0;
    }
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's own alpha; it does not multiply it.
    color.setAlphaF(float(alpha));
    return color;
}

QFont withTraits(QFont font, bool italic, bool bold)
{
    font.setItalic(italic);
    font.setBold(bold);
    return font;
}

bool carries(const QFont& font, bool italic, bool bold)
{
    // QFont only tells what was asked for; QFontInfo tells what the matched face has. A trait that
    // was not asked for but is present does no harm.
    const QFontInfo info(font);
    return (!italic || info.italic()) && (!bold || info.bold());
}

}  // namespace

EditorTheme::EditorTheme(double baseSize, QColor tint, std::optional<MarkdownEditorTypes::Appearance> appearance)
    : m_baseSize(baseSize), m_tint(tint), m_appearance(std::move(appearance))
{
}

EditorTheme EditorTheme::forConfiguration(const MarkdownEditorConfiguration& configuration)
{
    // An appearance settles the tint by itself: the configuration's tintColor then has no effect.
    const QColor tint = configuration.appearance ? configuration.appearance->tint
                                                 : configuration.tintColor.value_or(systemAccentColor());
    return EditorTheme(17, tint, configuration.appearance);
}

QFont EditorTheme::systemFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    return font;
}

QFont EditorTheme::monospacedSystemFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    // The system's fixed font may come with another weight; code always starts from the normal
    // one.
    font.setWeight(QFont::Normal);
    return font;
}

// Secondary, tertiary and fill colours are the label colour, fainter.
QColor EditorTheme::systemLabelColor()
{
    return QGuiApplication::palette().color(QPalette::Text);
}

QColor EditorTheme::systemSecondaryLabelColor()
{
    return withAlpha(systemLabelColor(), 0.55);
}

QColor EditorTheme::systemTertiaryLabelColor()
{
    return withAlpha(systemLabelColor(), 0.26);
}

QColor EditorTheme::systemSecondaryFillColor()
{
    return withAlpha(systemLabelColor(), 0.16);
}

QColor EditorTheme::systemAccentColor()
{
    return QGuiApplication::palette().color(QPalette::Highlight);
}

std::optional<QFont> EditorTheme::namedFont(double pointSize) const
{
    // QFont would silently put another family in place of a missing one, so the name is looked up
    // first. The match is exact, case included.
    if (!m_appearance || !m_appearance->fontName || !QFontDatabase::families().contains(*m_appearance->fontName))
        return std::nullopt;
    QFont font(*m_appearance->fontName);
    font.setPointSizeF(pointSize * m_appearance->fontScale);
    return font;
}

QFont EditorTheme::bodyFont() const
{
    if (m_appearance && m_appearance->makeFont)
        return m_appearance->makeFont(m_baseSize * m_appearance->fontScale);
    // namedFont applies the scale itself: at scale 1.2 an installed family gets 20.4 points, and
    // the system font in its place 17.
    return namedFont(m_baseSize).value_or(systemFont(m_baseSize));
}

QFont EditorTheme::codeFont() const
{
    // Code is one point smaller than the body, before scaling. The closure is the body's own, so a
    // host that sets it decides whether code is monospaced.
    const double size = m_baseSize - 1;
    if (m_appearance && m_appearance->makeFont)
        return m_appearance->makeFont(size * m_appearance->fontScale);
    return namedFont(size).value_or(monospacedSystemFont(size));
}

QFont EditorTheme::headingFont(int level) const
{
    const double size = m_baseSize + headingIncrement(level);
    // The heading closure gets the size already scaled (level 1 at scale 1.5: 30 * 1.5 = 45), and
    // its font is used as returned, with no bold added.
    if (m_appearance && m_appearance->makeHeadingFont)
        return m_appearance->makeHeadingFont(level, size * m_appearance->fontScale);
    // The body closure knows nothing of headings, so bold is added to what it returns.
    if (m_appearance && m_appearance->makeFont)
        return addingTraits(m_appearance->makeFont(size * m_appearance->fontScale), {false, true});
    // A named family is told apart from the body by size alone; only the system face below is made
    // bold.
    if (std::optional<QFont> named = namedFont(size))
        return *named;
    return withTraits(systemFont(size), false, true);
}

QColor EditorTheme::textColor() const
{
    return m_appearance ? m_appearance->textColor : systemLabelColor();
}

QColor EditorTheme::secondaryColor() const
{
    return m_appearance ? m_appearance->secondaryTextColor : systemSecondaryLabelColor();
}

QColor EditorTheme::codeBackgroundColor() const
{
    return m_appearance ? m_appearance->codeBackground : systemSecondaryFillColor();
}

QColor EditorTheme::ruleColor() const
{
    if (!m_appearance)
        return systemTertiaryLabelColor();
    // Without a quote bar colour of its own, an appearance lends its secondary text colour, not
    // the system's.
    return m_appearance->quoteBar.value_or(m_appearance->secondaryTextColor);
}

std::optional<QColor> EditorTheme::headingColor(int level) const
{
    // No value means the appearance sets no colour for headings, and the caller chooses.
    if (!m_appearance || !m_appearance->headingColor)
        return std::nullopt;
    return m_appearance->headingColor(level);
}

QFont EditorTheme::addingTraits(const QFont& font, Traits wanted)
{
    // withTraits sets both traits outright, so those the font already has are merged in first:
    // italic added to a bold font gives bold italic.
    const bool italic = font.italic() || wanted.italic;
    const bool bold = font.bold() || wanted.bold;
    const QFont styled = withTraits(font, italic, bold);
    if (carries(styled, italic, bold))
        return styled;
    // Either the request or the matched face may say that the font is monospaced; code then falls
    // back to a monospaced face and keeps its columns.
    const bool monospaced = font.fixedPitch() || QFontInfo(font).fixedPitch();
    const double size = font.pointSizeF();
    const QFont system = withTraits(monospaced ? monospacedSystemFont(size) : systemFont(size), italic, bold);
    if (carries(system, italic, bold))
        return system;
    // Neither face has all the traits, so the font comes back as it was given, without the new
    // emphasis.
    return font;
}

}  // namespace verrin
