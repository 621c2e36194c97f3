/*
 * Asks fontconfig for the best match to a family or a character and turns the matched file into a
 * shared Typeface. Both lookups build a pattern, apply the configured substitutions and defaults,
 * match, and then check the result, since fontconfig returns its nearest font even when that is
 * not what was asked for. One mutex guards both caches and is held through matching and file
 * reading, so lookups run one at a time.
 */
#include "base/shaping/SystemFonts.h"

#include <QHash>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace verrin::SystemFonts {

namespace {

struct Faces {
    std::mutex lock;
    // By file and face index: one read per font file, however it was asked for.
    QHash<QString, std::shared_ptr<const Typeface>> byFile;
    // By code point with a letter each for weight and slant; null entries record that no face was
    // found.
    QHash<QString, std::shared_ptr<const Typeface>> fallbacks;
};

Faces& faces()
{
    // Never deleted, so lookups still work while other statics are being destroyed at exit.
    static Faces* shared = new Faces;
    return *shared;
}

QString text(FcPattern* pattern, const char* object)
{
    // The string belongs to the pattern, so it is copied before the caller destroys the pattern.
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// The caller owns the pattern and must destroy it. An empty family adds no name, which leaves the
// choice to fontconfig's rules.
FcPattern* request(const QString& family, Weight weight, Slant slant)
{
    FcPattern* pattern = FcPatternCreate();
    if (!family.isEmpty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight == Weight::bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, slant == Slant::italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    return pattern;
}

// Called with the lock held.
std::shared_ptr<const Typeface> faceOf(Faces& shared, FcPattern* match)
{
    const QString file = text(match, FC_FILE);
    // Stays 0 when the pattern names no index. The index is part of the key because a collection
    // file holds several faces.
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (file.isEmpty())
        return nullptr;
    const QString key = file + u'#' + QString::number(index);
    if (const auto found = shared.byFile.constFind(key); found != shared.byFile.constEnd())
        return *found;
    std::shared_ptr<const Typeface> face =
        Typeface::fromFile(file, index, text(match, FC_FAMILY), text(match, FC_POSTSCRIPT_NAME));
    // A null face is stored as well, so a file that could not be read is not tried again.
    shared.byFile.insert(key, face);
    return face;
}

// Whether the matched family is the asked one or a substitute fontconfig's
// rules put before the generic families in the asked list.
bool standsFor(FcPattern* asked, FcPattern* match, const QString& family)
{
    // Lets a font be asked for by its PostScript name: "DejaVu Sans" without spaces and in lower
    // case equals "DejaVuSans" in lower case.
    const QString postScript = text(match, FC_POSTSCRIPT_NAME).toLower();
    if (!postScript.isEmpty() && postScript == family.toLower().remove(u' '))
        return true;
    std::vector<QString> matched;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        matched.push_back(QString::fromUtf8(reinterpret_cast<const char*>(value)).toLower());
    // By now the asked list holds the substitutes too, in order of preference. For the list "foo",
    // "bar", "sans-serif" a match named "Bar" is accepted at the second name; a match with neither
    // name stops at "sans-serif" and is refused.
    for (int i = 0; FcPatternGetString(asked, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(value)).toLower();
        if (std::find(matched.begin(), matched.end(), name) != matched.end())
            return true;
        if (isGeneric(name))
            return false;
    }
    return false;
}

}  // namespace

bool isGeneric(const QString& family)
{
    static const std::array<QStringView, 8> generics{u"serif",  u"sans-serif", u"monospace", u"cursive",
                                                     u"fantasy", u"system-ui", u"emoji",     u"math"};
    return std::find(generics.begin(), generics.end(), family) != generics.end();
}

std::shared_ptr<const Typeface> family(const QString& family, Weight weight, Slant slant)
{
    Faces& shared = faces();
    const std::lock_guard<std::mutex> locked(shared.lock);
    FcPattern* asked = request(family, weight, slant);
    // Edits the pattern in place. Matching needs both substitutions done first, and standsFor
    // reads the extended list afterwards, so the pattern is destroyed last.
    FcConfigSubstitute(nullptr, asked, FcMatchPattern);
    FcDefaultSubstitute(asked);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, asked, &result);
    std::shared_ptr<const Typeface> face;
    // For a generic family any match will do, as there is no particular font to miss.
    if (match && (isGeneric(family.toLower()) || standsFor(asked, match, family)))
        face = faceOf(shared, match);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(asked);
    return face;
}

std::shared_ptr<const Typeface> covering(char32_t character, Weight weight, Slant slant)
{
    Faces& shared = faces();
    const std::lock_guard<std::mutex> locked(shared.lock);
    // The letter A, code point 65, in bold italic gives "65bi", in regular upright "65ru".
    const QString key = QString::number(character) + (weight == Weight::bold ? u'b' : u'r')
        + (slant == Slant::italic ? u'i' : u'u');
    if (const auto found = shared.fallbacks.constFind(key); found != shared.fallbacks.constEnd())
        return *found;
    FcPattern* asked = request(QStringLiteral("sans-serif"), weight, slant);
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, character);
    FcPatternAddCharSet(asked, FC_CHARSET, characters);
    // The pattern keeps its own reference to the set.
    FcCharSetDestroy(characters);
    FcConfigSubstitute(nullptr, asked, FcMatchPattern);
    FcDefaultSubstitute(asked);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, asked, &result);
    std::shared_ptr<const Typeface> face = match ? faceOf(shared, match) : nullptr;
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(asked);
    // The character set is only one of the things fontconfig weighs, so the nearest font may still
    // lack the character.
    if (face && !face->hasGlyph(character))
        face = nullptr;
    // Once full, the cache keeps what it has and drops nothing.
    if (shared.fallbacks.size() < maxRememberedFallbacks)
        shared.fallbacks.insert(key, face);
    return face;
}

}  // namespace verrin::SystemFonts
