// A theme page, as a user may be given one: reading it must never crash and
// must keep its promises (issues in line order, colours within range, only
// keys the element can set); the style editor's rewrites of one setting and
// of the title must give the page that says what was set; and the theme made
// from it must render a page that uses every part a theme styles.

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/Theme.h"
#include "fuzz/FuzzCheck.h"
#include "markdown/MarkdownParser.h"
#include "markdown/ThemeSheetEditing.h"
#include "markdown/ThemeSheetValues.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace verrin;

namespace {

using Element = ThemeSheet::Element;
using Kind = ThemeSheet::Kind;

bool inRange(double component)
{
    return component >= 0 && component <= 1;
}

bool inRange(const ThemeSheet::RGBA& color)
{
    return inRange(color.red) && inRange(color.green) && inRange(color.blue) && inRange(color.alpha);
}

// Whether a stored value is one that the key's kind reads.
bool fits(const ThemeSheet::Value& value, Kind kind)
{
    if (const auto* number = std::get_if<ThemeSheet::Number>(&value))
        return (kind == Kind::length || kind == Kind::factor) && std::isfinite(number->value) && number->value >= 0;
    if (const auto* color = std::get_if<ThemeSheet::Color>(&value))
        return kind == Kind::color && inRange(color->light) && inRange(color->dark);
    if (const auto* border = std::get_if<ThemeSheet::Border>(&value))
        return kind == Kind::border && (!border->light || inRange(*border->light))
            && (!border->dark || inRange(*border->dark));
    if (std::holds_alternative<ThemeSheet::Flag>(value))
        return kind == Kind::flag;
    if (std::holds_alternative<ThemeSheet::NoColor>(value))
        return kind == Kind::color;
    const QString& word = std::get<ThemeSheet::Word>(value).text;
    return kind == Kind::font ? !word.isEmpty() : settingChoices(kind).contains(word);
}

void checkSheet(const ThemeSheet& sheet, qsizetype lineCount)
{
    for (std::size_t i = 0; i < sheet.issues.size(); ++i) {
        FUZZ_CHECK(sheet.issues[i].line >= 1 && sheet.issues[i].line <= lineCount);
        FUZZ_CHECK(i == 0 || sheet.issues[i - 1].line <= sheet.issues[i].line);
    }
    for (auto element = sheet.values.begin(); element != sheet.values.end(); ++element) {
        for (auto value = element->begin(); value != element->end(); ++value) {
            const std::optional<Kind> kind = settingKind(value.key(), element.key());
            FUZZ_CHECK(kind && fits(*value, *kind));
        }
    }
}

// A value text of each kind, as the style editor writes it.
QString sampleValue(Kind kind)
{
    switch (kind) {
    case Kind::font:
        return QStringLiteral("Serif");
    case Kind::length:
        return QStringLiteral("17px");
    case Kind::factor:
        return QStringLiteral("1.25");
    case Kind::color:
        return QStringLiteral("#123456 / #654321");
    case Kind::flag:
        return QStringLiteral("yes");
    case Kind::border:
        return QStringLiteral("2px solid #123456");
    case Kind::weight:
    case Kind::style:
    case Kind::align:
    case Kind::scheme:
    case Kind::decoration:
        break;
    }
    return settingChoices(kind).back();
}

// Setting one key of one element, both chosen by the input's size, gives a
// page whose sheet holds exactly that value there.
void checkSetting(QStringView text, std::size_t choice)
{
    const Element element = ThemeSheet::allElements()[choice % ThemeSheet::elementCount];
    const QStringList keys = settingKeys(element);
    const QString& key = keys[qsizetype(choice / ThemeSheet::elementCount) % keys.size()];
    const Kind kind = *settingKind(key, element);
    const QString value = sampleValue(kind);
    const ThemeSheet updated = parseThemeSheet(updatingSetting(key, element, value, text));
    FUZZ_CHECK(updated.themeValue(element, key) == std::get<ThemeSheet::Value>(parseValue(value, kind)));
}

void checkTitle(QStringView text)
{
    const QString title = QStringLiteral("A theme of one’s own");
    FUZZ_CHECK(parseThemeSheet(settingThemeTitle(title, text)).name == title);
}

// A page with every part a theme styles.
const MarkdownDocument& samplePage()
{
    static const MarkdownDocument page = MarkdownParser::parse(QStringLiteral(
        "# Heading 1\n\n## Heading 2\n\n### Heading 3\n\n#### Heading 4\n\n##### Heading 5\n\n###### Heading 6\n\n"
        "A paragraph with a [link](https://example.com/), **bold**, *italic*, ~~struck~~ and `code` text, "
        "and $x^2$ in it.\n\n```cpp\nint main() { return 0; } // a comment\n```\n\n> A quote\n> > nested\n\n"
        "1. One\n2. Two\n   - [x] done\n\n| Name | Value |\n|:-----|------:|\n| a | 1 |\n\n---\n\n"
        "$$\\sum_{i=1}^n i$$\n\n![A caption](picture.png)\n"),
        MarkdownParser::Macros::expand);
    return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ThemeSheet sheet = parseThemeSheet(text);
    checkSheet(sheet, text.count(u'\n') + 1);
    checkSetting(text, size);
    checkTitle(text);

    const Theme theme(QStringLiteral("fuzzed"), sheet);
    const DocumentRenderer::Output output
        = DocumentRenderer::render(samplePage().blocks, samplePage().frontMatter, std::nullopt, theme, 1);
    FUZZ_CHECK(output.text->characterCount() > 0);
    return 0;
}
