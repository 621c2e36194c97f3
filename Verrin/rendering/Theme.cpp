/*
 * Turns parsed theme sheets into the colours, borders, alignments and fonts that rendering asks
 * for. Most lookups go through setting() or headingSetting(), which try the theme's own sheet and
 * then the standard one; constants here serve where neither has a usable value. The constructor
 * resolves the page-wide colours and switches once, and the other methods answer on demand. Fonts
 * come from one cache shared by all themes, keyed by a text of size, weight and families. Built-in
 * themes are read from resource pages and parsed once, on first use.
 */
#include "Verrin/rendering/Theme.h"

#include "Verrin/rendering/FontFamilies.h"
#include "base/UnicodeText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

using Element = ThemeSheet::Element;

// The desktop's own colours where a theme gives none, for each scheme.
namespace system {
// Each pair holds the light scheme's colour, then the dark one's. Alpha is out of 255, so 217 is
// about 85% opaque.
const ThemeColor label{QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)};
const ThemeColor secondaryLabel{QColor(0, 0, 0, 128), QColor(255, 255, 255, 140)};
const ThemeColor tertiaryLabel{QColor(0, 0, 0, 66), QColor(255, 255, 255, 64)};
const ThemeColor link{QColor(0x00, 0x68, 0xDA), QColor(0x41, 0x9C, 0xFF)};
const ThemeColor accent{QColor(0x00, 0x7A, 0xFF), QColor(0x0A, 0x84, 0xFF)};
const ThemeColor separator{QColor(0, 0, 0, 26), QColor(255, 255, 255, 26)};
const ThemeColor textBackground{QColor(255, 255, 255), QColor(0x1E, 0x1E, 0x1E)};
}  // namespace system

// This table and displayNames are indexed by the number of a Theme::ID, so their order must follow
// that enum.
constexpr std::array<const char16_t*, 4> rawValues{u"standard", u"paper", u"phosphor", u"amber"};
constexpr std::array<const char*, 4> displayNames{
    QT_TRANSLATE_NOOP("Theme", "Standard"),
    QT_TRANSLATE_NOOP("Theme", "Paper"),
    QT_TRANSLATE_NOOP("Theme", "Green Phosphor"),
    QT_TRANSLATE_NOOP("Theme", "Amber"),
};
// The built-in resource pages: the four themes and the page about writing one.
constexpr std::array<const char16_t*, 5> resourcePages{
    u"Writing Themes", u"Standard", u"Paper", u"Green Phosphor", u"Amber",
};

QString resourcePagePath(QStringView name)
{
    return QStringLiteral(":/themes/") + name.toString() + QStringLiteral(".md");
}

URL resourcePageURL(QStringView name)
{
    // The names contain spaces: "Green Phosphor" becomes "Green%20Phosphor". The result of the
    // parse is used unchecked, so a name must encode to a valid address.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name.toString()));
    return *URL::parse(QStringLiteral("qrc:/themes/") + encoded + QStringLiteral(".md"));
}

// A resource page's text; empty when it is missing or unreadable.
QString readResourcePage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return decodeUTF8(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QColor srgb(const ThemeSheet::RGBA& rgba, double alphaFactor)
{
    // Only alpha is clamped, since a factor above 1 could push it out of the range QColor accepts.
    return QColor::fromRgbF(float(rgba.red), float(rgba.green), float(rgba.blue),
                            float(std::clamp(rgba.alpha * alphaFactor, 0.0, 1.0)));
}

bool isWord(const std::optional<ThemeSheet::Value>& value, QStringView word)
{
    // A missing value and a value of another kind both count as "not this word".
    const auto* found = value ? std::get_if<ThemeSheet::Word>(&*value) : nullptr;
    return found && found->text == word;
}

std::optional<QString> wordOf(const std::optional<ThemeSheet::Value>& value)
{
    if (const auto* word = value ? std::get_if<ThemeSheet::Word>(&*value) : nullptr)
        return word->text;
    return std::nullopt;
}

// The standard weights, lightest first.
constexpr std::array<QFont::Weight, 9> standardWeights{
    QFont::Thin, QFont::ExtraLight, QFont::Light, QFont::Normal, QFont::Medium,
    QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Black,
};

// The weight words of theme sheets, in the order of standardWeights.
constexpr std::array<const char16_t*, 9> weightWords{
    u"thin", u"ultralight", u"light", u"regular", u"medium", u"semibold", u"bold", u"heavy", u"black",
};

// A family list entry with its generic names folded: "system", "monospace",
// "serif", "rounded", or the name as written without quotes.
QString normalizedFamily(QStringView entry)
{
    // White space is trimmed before the quotes go, so spaces inside the quotes stay part of the
    // name. Quotes are stripped from each end on its own, whether or not they match.
    QStringView name = trimmedWhiteSpace(entry);
    while (name.size() >= 1 && (name.front() == u'"' || name.front() == u'\''))
        name = name.sliced(1);
    while (name.size() >= 1 && (name.back() == u'"' || name.back() == u'\''))
        name.chop(1);
    const QString lower = lowercased(name);
    static const QStringList systemNames{QStringLiteral("system-ui"), QStringLiteral("-apple-system"),
                                         QStringLiteral("blinkmacsystemfont"), QStringLiteral("sans-serif"),
                                         QStringLiteral("ui-sans-serif"), QStringLiteral("system")};
    if (systemNames.contains(lower))
        return QStringLiteral("system");
    if (lower == u"monospace" || lower == u"ui-monospace")
        return QStringLiteral("monospace");
    if (lower == u"serif" || lower == u"ui-serif")
        return QStringLiteral("serif");
    if (lower == u"ui-rounded" || lower == u"rounded")
        return QStringLiteral("rounded");
    // Only the comparisons above ignore case; a real family name keeps the case it was written in.
    return name.toString();
}

QStringList familyEntries(const QString& families)
{
    QStringList entries;
    for (QStringView entry : QStringView(families).split(u',', Qt::SkipEmptyParts))
        entries.append(normalizedFamily(entry));
    // SkipEmptyParts drops only parts of no length. In "a, ,b" the middle part is a space, which
    // becomes empty when normalized and has to be removed here.
    entries.removeAll(QString());
    return entries;
}

// The desktop's fonts, through fontconfig's generic names.
QFont systemFont(double size, QFont::Weight weight)
{
    // The lower bound keeps the point size above zero, as QFont requires. The result is used
    // unchecked: familyFont must find a font for "system", because this is the last resort of
    // fontForFamilies.
    return *familyFont(QStringLiteral("system"), std::max(size, 0.5) * fontPointsPerPagePixel, weight);
}

// Fonts shared by every rendering on every thread; never cleared.
class FontCache {
public:
    QFont font(const QString& key, const std::function<QFont()>& make)
    {
        {
            const QMutexLocker locker(&m_mutex);
            const auto found = m_fonts.constFind(key);
            if (found != m_fonts.constEnd())
                return *found;
        }
        // Made without holding the lock, so a slow font lookup does not stall other threads. Two
        // threads that miss the same key may both make the font, and the later insert replaces the
        // earlier, so `make` must give equal fonts for equal keys.
        QFont made = make();
        const QMutexLocker locker(&m_mutex);
        m_fonts.insert(key, made);
        return made;
    }

private:
    QMutex m_mutex;
    QHash<QString, QFont> m_fonts;
};

FontCache& fontCache()
{
    static FontCache cache;
    return cache;
}

QString sizeText(double size)
{
    // Ten significant digits at most: 16 gives "16", and sizes that differ only beyond the tenth
    // digit share a cache entry.
    return QString::number(size, 'g', 10);
}

}  // namespace

ThemeColor ThemeColor::withAlphaFactor(double factor) const
{
    QColor lightPart = light;
    QColor darkPart = dark;
    // The factor scales the alpha already there: a colour at 0.5 with a factor of 0.68 ends at
    // 0.34.
    lightPart.setAlphaF(float(std::clamp(light.alphaF() * factor, 0.0, 1.0)));
    darkPart.setAlphaF(float(std::clamp(dark.alphaF() * factor, 0.0, 1.0)));
    return {lightPart, darkPart};
}

const std::array<Theme::ID, 4>& Theme::allIDs()
{
    static constexpr std::array<ID, 4> ids{ID::standard, ID::paper, ID::phosphor, ID::amber};
    return ids;
}

std::optional<Theme::ID> Theme::idNamed(QStringView rawValue)
{
    for (ID id : allIDs())
        if (rawValue == QStringView(rawValues[size_t(id)]))
            return id;
    return std::nullopt;
}

QString Theme::rawValue(ID id)
{
    return QString::fromUtf16(rawValues[size_t(id)]);
}

QString Theme::displayName(ID id)
{
    return QCoreApplication::translate("Theme", displayNames[size_t(id)]);
}

QString Theme::resourcePath(ID id)
{
    // Uses the untranslated display name, because it is also the resource's file name. A
    // translated one would find no page.
    return resourcePagePath(QString::fromLatin1(displayNames[size_t(id)]));
}

URL Theme::fileURL(ID id)
{
    return resourcePageURL(QString::fromLatin1(displayNames[size_t(id)]));
}

Theme::Bar Theme::Bar::contrasting(double red, double green, double blue)
{
    constexpr int maxSteps = 40;
    constexpr double wantedContrast = 7;
    // The threshold is near the luminance at which black and white contrast equally: 1.05 / 0.229
    // and 0.229 / 0.05 are both about 4.6. Below it the colour is darkened and measured against
    // white; otherwise it is lightened and measured against black.
    const bool dark = relativeLuminance(red, green, blue) < 0.179;
    const double target = dark ? 0 : 1;
    std::array<double, 3> channels{red, green, blue};
    for (int step = 0; step < maxSteps; ++step) {
        const double luminance = relativeLuminance(channels[0], channels[1], channels[2]) + 0.05;
        const double contrast = dark ? 1.05 / luminance : luminance / 0.05;
        if (contrast >= wantedContrast)
            break;
        // Each step covers a tenth of the distance left to black or white. A grey of 0.5 goes to
        // 0.55 and then 0.595, its contrast rising from about 5.3 to 6.3 and 7.3, where the loop
        // stops.
        for (double& channel : channels)
            channel += (target - channel) * 0.1;
    }
    return {{channels[0], channels[1], channels[2], 1}, dark};
}

Theme::Theme(QString id, ThemeSheet sheet) : id(std::move(id)), sheet(std::move(sheet))
{
    // `this->` is needed: the parameter of the same name has been moved from. The sheet is asked
    // directly, not through setting(), so that a text colour from the standard sheet does not
    // count as the theme's own.
    const std::optional<Value> pageColor = this->sheet.themeValue(Element::page, QStringLiteral("color"));
    const std::optional<ThemeColor> ownText = color(pageColor);
    text = ownText.value_or(system::label);
    // With a text colour of its own, a theme gets its lesser shades from that colour, so they keep
    // its hue. Opaque text gives a secondary colour at alpha 0.68.
    secondary = ownText ? ownText->withAlphaFactor(0.68) : system::secondaryLabel;
    tertiary = ownText ? ownText->withAlphaFactor(0.62) : system::tertiaryLabel;
    link = color(setting(Element::link, QStringLiteral("color"))).value_or(system::link);
    accent = color(setting(Element::page, QStringLiteral("accent-color"))).value_or(system::accent);
    background = color(setting(Element::page, QStringLiteral("background")));
    // An explicit border colour wins, then a faint form of the theme's own text colour, then the
    // desktop's.
    if (const auto border = color(setting(Element::page, QStringLiteral("border-color"))))
        separator = *border;
    else
        separator = ownText ? ownText->withAlphaFactor(0.35) : system::separator;
    fill = text;
    glow = isOn(Element::page, QStringLiteral("glow"));
    scanlines = isOn(Element::page, QStringLiteral("scanlines"));
    const std::optional<Value> scheme = setting(Element::page, QStringLiteral("color-scheme"));
    // Any other word, or no value, leaves colorScheme at its initial value.
    if (isWord(scheme, u"dark"))
        colorScheme = ColorScheme::dark;
    else if (isWord(scheme, u"light"))
        colorScheme = ColorScheme::light;
}

const ThemeSheet& Theme::defaultSheet()
{
    // Must not construct a Theme on the way: the constructor calls setting(), which can come back
    // here while this static is still being initialized.
    static const ThemeSheet sheet = parseThemeSheet(readResourcePage(resourcePath(ID::standard)));
    return sheet;
}

const Theme& Theme::standard()
{
    static const Theme theme(rawValue(ID::standard), defaultSheet());
    return theme;
}

const std::map<Theme::ID, Theme>& Theme::builtIn()
{
    // The first call reads and parses all four pages; later calls return the same map, so
    // references into it stay valid.
    static const std::map<ID, Theme> themes = [] {
        std::map<ID, Theme> made;
        for (ID id : allIDs())
            made.emplace(id, Theme(rawValue(id), parseThemeSheet(readResourcePage(resourcePath(id)))));
        return made;
    }();
    return themes;
}

std::optional<URL> Theme::pageURL(const QString& name)
{
    // The listed characters stay as they are and other reserved ones are escaped, so "Green
    // Phosphor" gives about:themes/Green%20Phosphor. builtInThemeURL undoes this encoding.
    const QByteArray encoded = QUrl::toPercentEncoding(name, "!$&'()*+,;=:@/");
    return URL::parse(QStringLiteral("about:themes/") + QString::fromLatin1(encoded));
}

std::optional<ThemeSheet::Value> Theme::setting(Element element, const QString& key) const
{
    if (auto own = sheet.themeValue(element, key))
        return own;
    return defaultSheet().themeValue(element, key);
}

std::optional<ThemeSheet::Value> Theme::headingSetting(long long level, const QString& key) const
{
    // Levels outside 1 to 6 take the nearest heading: 0 reads as heading1 and 9 as the sixth. The
    // arithmetic needs the six heading elements to be consecutive in the enum.
    const auto element = Element(int(Element::heading1) + int(std::clamp(level, 1LL, 6LL)) - 1);
    // The sheet is the outer loop, so a theme's rule for all headings beats the standard sheet's
    // rule for this one level.
    for (const ThemeSheet* candidateSheet : {&sheet, &defaultSheet()})
        for (Element candidate : {element, Element::headings})
            if (auto value = candidateSheet->themeValue(candidate, key))
                return value;
    return std::nullopt;
}

bool Theme::isOn(Element element, const QString& key) const
{
    const std::optional<Value> value = setting(element, key);
    // A missing value or one of another kind counts as off.
    return value && *value == Value(ThemeSheet::Flag{true});
}

std::optional<ThemeColor> Theme::backgroundColor(Element element, const std::optional<ThemeColor>& fallback) const
{
    const std::optional<Value> value = setting(element, QStringLiteral("background"));
    if (!value)
        return fallback;
    // An explicit "no colour" differs from a missing value: it suppresses the fallback too. A
    // value that is neither this nor a colour takes the fallback below.
    if (std::holds_alternative<ThemeSheet::NoColor>(*value))
        return std::nullopt;
    if (const auto found = color(*value))
        return found;
    return fallback;
}

ThemeColor Theme::pageBackground() const
{
    return background.value_or(system::textBackground);
}

Theme::BorderStyle Theme::quoteBar() const
{
    const ThemeColor toward = pageBackground();
    // Moves each channel, alpha included, 55% of the way to the page's background: a red of 0 over
    // a background red of 1 gives 0.55.
    const auto blend = [](const QColor& from, const QColor& to) {
        constexpr double share = 0.55;
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                                float(from.greenF() + (to.greenF() - from.greenF()) * share),
                                float(from.blueF() + (to.blueF() - from.blueF()) * share),
                                float(from.alphaF() + (to.alphaF() - from.alphaF()) * share));
    };
    const ThemeColor fallback{blend(accent.light, toward.light), blend(accent.dark, toward.dark)};
    // The width of 3 applies only to a border given without a width. With no border value at all
    // the width is 0.
    return border(setting(Element::quote, QStringLiteral("border-left")), fallback, 3);
}

bool Theme::underlinesLinks() const
{
    return isWord(setting(Element::link, QStringLiteral("text-decoration")), u"underline");
}

std::optional<ThemeColor> Theme::color(const Value& value, double alphaFactor)
{
    const auto* color = std::get_if<ThemeSheet::Color>(&value);
    if (!color)
        return std::nullopt;
    return ThemeColor{srgb(color->light, alphaFactor), srgb(color->dark, alphaFactor)};
}

std::optional<ThemeColor> Theme::color(const std::optional<Value>& value, double alphaFactor)
{
    return value ? color(*value, alphaFactor) : std::nullopt;
}

Theme::BorderStyle Theme::border(const std::optional<Value>& value, const ThemeColor& fallback, double fallbackWidth)
{
    const auto* border = value ? std::get_if<ThemeSheet::Border>(&*value) : nullptr;
    if (!border)
        return {fallback, 0};
    BorderStyle style{fallback, border->width.value_or(fallbackWidth)};
    // A border with a single colour uses it for both schemes. One without a colour keeps the
    // fallback.
    if (border->light)
        style.color = ThemeColor{srgb(*border->light, 1), srgb(border->dark.value_or(*border->light), 1)};
    return style;
}

std::optional<QFont::Weight> Theme::weight(const std::optional<Value>& value)
{
    const std::optional<QString> word = wordOf(value);
    // weightWords and standardWeights are parallel, so "semibold" at index 5 gives DemiBold.
    // Unknown words, and values that are not words, give none and leave the default to the caller.
    for (size_t i = 0; word && i < weightWords.size(); ++i)
        if (*word == QStringView(weightWords[i]))
            return standardWeights[i];
    return std::nullopt;
}

Qt::Alignment Theme::alignment(const std::optional<Value>& value)
{
    const std::optional<QString> word = wordOf(value);
    // AlignAbsolute keeps "left" on the left in right-to-left paragraphs too, where Qt would
    // otherwise mirror it. The plain AlignLeft returned at the end is meant to be mirrored, so
    // text without a setting follows its direction.
    if (word == u"left")
        return Qt::AlignLeft | Qt::AlignAbsolute;
    if (word == u"center")
        return Qt::AlignHCenter;
    if (word == u"right")
        return Qt::AlignRight | Qt::AlignAbsolute;
    if (word == u"justify")
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

QFont::Weight Theme::bolderWeight(QFont::Weight weight) const
{
    if (!boldText)
        return weight;
    const auto found = std::find_if(standardWeights.begin(), standardWeights.end(),
                                    [weight](QFont::Weight standard) { return standard >= weight; });
    if (found == standardWeights.end())
        return weight;
    // One step up the standard weights, or two for weights lighter than Medium: Normal at index 3
    // goes to 5, DemiBold, and Bold at 6 goes to 7, ExtraBold. The cap keeps Black at Black.
    const size_t index = size_t(found - standardWeights.begin()) + 1 + (weight < QFont::Medium ? 1 : 0);
    return standardWeights[std::min(index, standardWeights.size() - 1)];
}

QFont Theme::font(const std::optional<QString>& family, bool italic, double size, QFont::Weight weight) const
{
    // Applied before the key is built, so fonts with and without bold text get separate cache
    // entries. Callers such as headingFont must pass the plain weight, or it would be raised
    // twice.
    weight = bolderWeight(weight);
    const QString families = family ? *family
                                    : wordOf(setting(Element::page, QStringLiteral("font-family")))
                                          .value_or(QStringLiteral("system-ui"));
    // An upright 16 pixel font at Normal weight has the key "s16 400 system-ui". The leading
    // letter keeps upright and italic fonts apart, and anything else that changes the font must
    // join the key too, because the cache is shared by all themes.
    const QString tail = sizeText(size) + u' ' + QString::number(int(weight)) + u' ' + families;
    const QFont regular = cachedFont(u's' + tail, [&] { return fontForFamilies(families, size, weight); });
    if (!italic)
        return regular;
    return cachedFont(u'i' + tail, [&] {
        QFont slanted = regular;
        slanted.setItalic(true);
        return slanted;
    });
}

QFont Theme::codeFont(Element element, double size, QFont::Weight weight) const
{
    // Falls back to the generic "monospace" where neither sheet names a family for the element.
    const QString families =
        wordOf(setting(element, QStringLiteral("font-family"))).value_or(QStringLiteral("monospace"));
    return font(families, false, size, weight);
}

QFont Theme::headingFont(long long level, double size) const
{
    // The qualified name is needed because the local `weight` already hides the method in its own
    // initializer.
    const QFont::Weight weight = Theme::weight(headingSetting(level, QStringLiteral("font-weight"))).value_or(QFont::DemiBold);
    return font(wordOf(headingSetting(level, QStringLiteral("font-family"))),
                isWord(headingSetting(level, QStringLiteral("font-style")), u"italic"), size, weight);
}

QFont Theme::digitFont(double size, QFont::Weight weight) const
{
    // Every family of the desktop has figures of one width in its regular
    // design, so the system font serves as it is.
    return font(std::nullopt, false, size, weight);
}

QFont Theme::fontForFamilies(const QString& families, double size, QFont::Weight weight)
{
    const double points = std::max(size, 0.5) * fontPointsPerPagePixel;
    // Families are tried in the order written, and the first that familyFont can supply wins.
    for (const QString& entry : familyEntries(families))
        if (const auto found = familyFont(entry, points, weight))
            return *found;
    return systemFont(size, weight);
}

QFont Theme::cachedFont(const QString& key, const std::function<QFont()>& make)
{
    return fontCache().font(key, make);
}

double Theme::lineSpacing() const
{
    constexpr double bodySize = 16;
    constexpr double defaultLineHeight = 22.88;
    const std::optional<Value> factor = setting(Element::page, QStringLiteral("line-height"));
    const auto* number = factor ? std::get_if<ThemeSheet::Number>(&*factor) : nullptr;
    const double lineHeight = number ? number->value * bodySize : defaultLineHeight;
    const QFontMetricsF metrics(font(std::nullopt, false, bodySize, QFont::Normal));
    // Yields the extra space between lines, not the line height: what remains of the wanted height
    // after the font's own. A factor of 1.43 wants 22.88, so a font 19 high gets 3.88. A font
    // taller than that gets 0, never a negative gap.
    return std::max(0.0, lineHeight - (metrics.ascent() + metrics.descent() + metrics.leading()));
}

bool Theme::operator==(const Theme& other) const
{
    // The resolved colours are left out because the constructor derives them from the sheets. A
    // new field that is set from outside must be compared here.
    return id == other.id && sheet == other.sheet && boldText == other.boldText && textScale == other.textScale
        && appearance == other.appearance;
}

double relativeLuminance(double red, double green, double blue)
{
    // Takes gamma-encoded sRGB channels from 0 to 1 and makes them linear before weighting. The
    // weights add up to 1, so black gives 0 and white 1.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

std::optional<URL> builtInThemeURL(const URL& address)
{
    constexpr QStringView prefix = u"about:themes/";
    if (!address.hasScheme(u"about"))
        return std::nullopt;
    const QString text = address.toString();
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.sliced(prefix.size()).toUtf8());
    const QString name = decodeUTF8(std::string_view(decoded.constData(), size_t(decoded.size())));
    // Only names in resourcePages lead to a resource, compared exactly and with case.
    // "about:themes/Green%20Phosphor" decodes to a listed name and gives
    // qrc:/themes/Green%20Phosphor.md; any other name gives none.
    for (const char16_t* page : resourcePages)
        if (name == QStringView(page))
            return resourcePageURL(name);
    return std::nullopt;
}

}  // namespace verrin
