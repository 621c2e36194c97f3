// verrin-theme check FILE: reads a theme page and prints its name, summary,
// accepted settings per part and its issues with their line numbers; exits
// with 1 when there are issues.
// verrin-theme set FILE PART KEY VALUE: prints the page with that one setting
// written, every other line as it was. PART is a part's name in any case
// ("Heading 1", "code block", "> Quote").

#include "base/Numbers.h"
#include "base/UnicodeText.h"
#include "markdown/ThemeSheet.h"
#include "markdown/ThemeSheetEditing.h"
#include "markdown/ThemeSheetValues.h"

#include "tools/ToolIO.h"

#include <QFile>

#include <cstdio>
#include <optional>

using namespace verrin;
using tools::print;

namespace {

// An empty result means tools::readFile gave no bytes. Both callers then return 1 without a
// message of their own.
std::optional<QString> readPage(const char* path)
{
    const std::optional<QByteArray> bytes = tools::readFile("verrin-theme", QString::fromLocal8Bit(path));
    if (!bytes)
        return std::nullopt;
    return decodeUTF8(std::string_view(bytes->constData(), size_t(bytes->size())));
}

// A colour that is the same in light and dark is written once, otherwise as the light one, a slash
// and the dark one. Borders use this form too.
QString colorText(const ThemeSheet::RGBA& light, const ThemeSheet::RGBA& dark)
{
    return light == dark ? hexColor(light) : hexColor(light) + QStringLiteral(" / ") + hexColor(dark);
}

// Tries the kinds a value can hold one after another, so a kind added to ThemeSheet::Value without
// a branch here would print as "none".
QString valueText(const ThemeSheet::Value& value)
{
    if (const auto* number = std::get_if<ThemeSheet::Number>(&value))
        return formatNumber(number->value);
    if (const auto* color = std::get_if<ThemeSheet::Color>(&value))
        return colorText(color->light, color->dark);
    if (const auto* word = std::get_if<ThemeSheet::Word>(&value))
        return word->text;
    if (const auto* flag = std::get_if<ThemeSheet::Flag>(&value))
        return flag->on ? QStringLiteral("yes") : QStringLiteral("no");
    if (const auto* border = std::get_if<ThemeSheet::Border>(&value)) {
        // Only the parts that are set are joined, so a border with a width alone has no trailing
        // space, and one with nothing set gives an empty text.
        QStringList parts;
        if (border->width)
            parts.append(formatNumber(*border->width) + QStringLiteral("px"));
        // The colours count only as a pair: with just one of them set, neither is shown.
        if (border->light && border->dark)
            parts.append(colorText(*border->light, *border->dark));
        return parts.join(u' ');
    }
    return QStringLiteral("none");
}

// Gathers the whole report, issues included, into one text for standard output. Status 1 stands
// both for a page that could not be read and for one with issues.
int check(const char* path)
{
    const std::optional<QString> page = readPage(path);
    if (!page)
        return 1;
    const ThemeSheet sheet = parseThemeSheet(*page);
    QString out = QStringLiteral("name: ") + sheet.name + QStringLiteral("\nsummary: ") + sheet.summary + u'\n';
    for (auto section = sheet.values.begin(); section != sheet.values.end(); ++section) {
        out += ThemeSheet::rawValue(section.key()) + u'\n';
        // Settings come out in the order of settingKeys, and a key it does not list for the part
        // is not printed.
        for (const QString& key : settingKeys(section.key()))
            if (const auto value = section->constFind(key); value != section->constEnd())
                out += QStringLiteral("  ") + key + QStringLiteral(": ") + valueText(*value) + u'\n';
    }
    for (const ThemeSheet::Issue& issue : sheet.issues)
        out += QStringLiteral("Line ") + QString::number(issue.line) + QStringLiteral(": ") + issue.message + u'\n';
    print(stdout, out);
    return sheet.issues.empty() ? 0 : 1;
}

// The part is looked up before the file is read, so an unknown part ends with 2 whatever the file
// is.
int set(const char* path, const char* part, const char* writtenKey, const char* value)
{
    const std::optional<ThemeSheet::Element> element = elementNamed(QString::fromLocal8Bit(part));
    if (!element) {
        print(stderr,
              QStringLiteral("verrin-theme: “%1” isn't a part of a page\n").arg(QString::fromLocal8Bit(part)));
        return 2;
    }
    const std::optional<QString> page = readPage(path);
    if (!page)
        return 1;
    const QString key = normalizedSettingKey(QString::fromLocal8Bit(writtenKey));
    const QString text = QString::fromLocal8Bit(value);
    const QString name = ThemeSheet::rawValue(*element);
    if (const auto kind = settingKind(key, *element)) {
        // Parsed only to report a problem on standard error. The page is still printed and the
        // status stays 0, and updatingSetting gets the text as given.
        const ParsedValue parsed = parseValue(text, *kind);
        if (const auto* problem = std::get_if<ThemeSheet::Problem>(&parsed))
            print(stderr, QStringLiteral("verrin-theme: %1, %2: %3\n").arg(name, key, problem->message));
    } else {
        print(stderr, QStringLiteral("verrin-theme: “%1” isn't something %2 can set\n").arg(key, name));
    }
    // The changed page goes to standard output alone, apart from the messages. Nothing here writes
    // it back to the file.
    print(stdout, updatingSetting(key, *element, text, *page));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The count includes the program's name, so a part or value with spaces, such as "Heading 1",
    // must arrive as one quoted argument.
    if (argc == 3 && qstrcmp(argv[1], "check") == 0)
        return check(argv[2]);
    if (argc == 6 && qstrcmp(argv[1], "set") == 0)
        return set(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: verrin-theme check FILE\n"
                         "       verrin-theme set FILE PART KEY VALUE\n");
    return 2;
}
