/*
 * Finds installed font families through fontconfig and builds a QFont from them. familyFont
 * resolves "serif" by fontconfig's own matching and other names against the list from
 * fontFamilies, then picks the closest named weight. The deleters below tie fontconfig's patterns
 * and sets to unique_ptr, since the caller has to free them. The list is not cached, so a lookup
 * by name reads it again.
 */
#include "Verrin/app/Fonts.h"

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

// Takes the pattern's first family name. The string belongs to the pattern, so it is copied before
// the caller frees that.
QString familyOf(FcPattern* pattern)
{
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

// The family fontconfig picks for a generic name such as "serif".
std::optional<QString> genericFamily(const char* generic)
{
    std::unique_ptr<FcPattern, PatternFree> pattern(FcNameParse(reinterpret_cast<const FcChar8*>(generic)));
    if (!pattern)
        return std::nullopt;
    // FcFontMatch needs both substitutions done first: the configuration's rules add real families
    // for the generic name, and the defaults fill in what is still unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return std::nullopt;
    const QString family = familyOf(match.get());
    return family.isEmpty() ? std::nullopt : std::optional(family);
}

}  // namespace

QStringList fontFamilies()
{
    // An empty pattern matches every font, and the object set limits the answer to the family
    // property.
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    QStringList families;
    for (int index = 0; fonts && index < fonts->nfont; ++index) {
        const QString family = familyOf(fonts->fonts[index]);
        // Several styles of one family each have an entry, so repeats are dropped; names with a
        // leading dot are left out.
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
        // The strict comparison keeps the lighter weight on a tie: 450 is 50 away from both Normal
        // (400) and Medium (500) and stays Normal. Values beyond the ends give Thin or Black.
        if (std::abs(int(weight) - cssWeight) < std::abs(int(nearest) - cssWeight))
            nearest = weight;
    }
    return nearest;
}

std::optional<QFont> familyFont(const QString& family, double pointSize, int cssWeight)
{
    const QString wanted = family.toLower();
    std::optional<QString> installed;
    if (wanted == u"serif")
        installed = genericFamily("serif");
    else if (wanted != u"rounded") {
        // The comparison ignores case, and the installed spelling is the one used. "rounded" is
        // not looked up at all and ends as nullopt, like a family that is not installed.
        for (const QString& candidate : fontFamilies()) {
            if (candidate.compare(family, Qt::CaseInsensitive) == 0) {
                installed = candidate;
                break;
            }
        }
    }
    if (!installed)
        return std::nullopt;
    QFont font(*installed);
    font.setPointSizeF(pointSize);
    font.setWeight(nearestNamedWeight(cssWeight));
    return font;
}

QFont fontWithTraits(QFont font, bool italic, bool bold)
{
    // False leaves a trait as it is instead of clearing it. Bold replaces the weight, so a Black
    // font (900) becomes Bold (700).
    if (italic)
        font.setItalic(true);
    if (bold)
        font.setBold(true);
    return font;
}

}  // namespace verrin
