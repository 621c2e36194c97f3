/*
 * Turns requested family names and weights into Qt fonts, using fontconfig's list of what is
 * installed. A request tries the generic names first and then searches the installed families,
 * which are listed anew at each lookup because nothing is kept between calls. Owning pointers hold
 * fontconfig's objects, and names leave here as copied strings.
 */
#include "Verrin/rendering/FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace verrin {
namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetFree {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};

QString familyOf(FcPattern* pattern)
{
    FcChar8* family = nullptr;
    // The string stays the pattern's own, so it is copied before the font set holding the pattern
    // is destroyed.
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

}  // namespace

QStringList fontFamilies()
{
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    QStringList families;
    for (int index = 0; fonts && index < fonts->nfont; ++index) {
        const QString family = familyOf(fonts->fonts[index]);
        if (!family.isEmpty() && !family.startsWith(u'.') && !families.contains(family))
            families.append(family);
    }
    return families;
}

QFont::Weight nearestNamedWeight(int cssWeight)
{
    constexpr std::array weights{QFont::Thin, QFont::ExtraLight, QFont::Light, QFont::Normal, QFont::Medium,
        QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Black};
    QFont::Weight nearest = weights.front();
    for (const QFont::Weight weight : weights) {
        // Strictly less keeps the earlier, lighter weight on a tie: 450 is 50 from both 400 and
        // 500 and stays at 400. Values past the ends settle on Thin or Black.
        if (std::abs(int(weight) - cssWeight) < std::abs(int(nearest) - cssWeight))
            nearest = weight;
    }
    return nearest;
}

std::optional<QString> installedFamily(const QString& family)
{
    for (const QString& candidate : fontFamilies())
        if (candidate.compare(family, Qt::CaseInsensitive) == 0)
            return candidate;
    return std::nullopt;
}

std::optional<QFont> familyFont(const QString& family, double pointSize, QFont::Weight weight)
{
    const QString wanted = family.toLower();
    QFont font;
    // Generic names are tested first, so an installed family called "Serif" is not looked up under
    // that name.
    if (wanted == u"system" || wanted == u"rounded") {
        font = QFont(QStringLiteral("sans-serif"));
        font.setStyleHint(QFont::SansSerif);
    } else if (wanted == u"monospace") {
        font = QFont(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    } else if (wanted == u"serif") {
        font = QFont(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    } else if (const std::optional<QString> installed = installedFamily(family)) {
        font = QFont(*installed);
    } else {
        return std::nullopt;
    }
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont fontWithTraits(QFont font, bool italic, bool bold)
{
    // A false flag is skipped rather than passed on, since setting false would clear a trait the
    // font already has.
    if (italic)
        font.setItalic(true);
    if (bold)
        font.setBold(true);
    return font;
}

}  // namespace verrin
