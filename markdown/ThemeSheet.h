#pragma once

// A theme is a Markdown page: lines that are samples of the parts of a page
// ("# Heading 1", "> Quote", "**Bold**") open sections, and "- key: value"
// bullets under them are that part's settings. A ThemeSheet is what such a
// page says. Reading one never fails: every line that cannot be used becomes
// an Issue with its line number, and the rest of the page still counts.

#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace verrin {

struct ThemeSheet {
    // The parts of a page a theme styles, in their order; names are matched
    // in this order too.
    enum class Element {
        page, headings, heading1, heading2, heading3, heading4, heading5, heading6, paragraph, link, bold,
        italic, strikethrough, code, codeBlock, quote, list, table, rule, maths, caption,
    };
    static constexpr std::size_t elementCount = 21;

    // The kinds of value a setting takes.
    enum class Kind { font, length, factor, color, weight, style, align, flag, scheme, decoration, border };

    // sRGB components and opacity, each from 0 to 1.
    struct RGBA {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;
        bool operator==(const RGBA&) const = default;
    };

    // The cases of a Value.
    struct Number {  // a length in px, or a factor
        double value = 0;
        bool operator==(const Number&) const = default;
    };
    struct Color {  // both equal when the page gave one colour
        RGBA light;
        RGBA dark;
        bool operator==(const Color&) const = default;
    };
    struct Word {  // a font family, or one of a kind's allowed words
        QString text;
        bool operator==(const Word&) const = default;
    };
    struct Flag {
        bool on = false;
        bool operator==(const Flag&) const = default;
    };
    struct Border {  // each part absent when the value did not give it
        std::optional<double> width;
        std::optional<RGBA> light;
        std::optional<RGBA> dark;
        bool operator==(const Border&) const = default;
    };
    struct NoColor {  // "none" or "transparent"
        bool operator==(const NoColor&) const = default;
    };
    using Value = std::variant<Number, Color, Word, Flag, Border, NoColor>;

    struct Issue {
        qsizetype line = 0;  // 1-based, counting front matter lines too
        QString message;
        bool operator==(const Issue&) const = default;
    };

    // Why a value text cannot be read.
    struct Problem {
        QString message;
        bool operator==(const Problem&) const = default;
    };

    // What one line of a theme page is; private to this library.
    struct Role;

    QString name;     // the front matter's "title", else the first heading naming no part
    QString summary;  // the front matter's "description", else the first prose
    QMap<Element, QMap<QString, Value>> values;  // accepted settings by normalised key
    std::vector<Issue> issues;                   // in line order

    // The stored value, with no fallback between elements.
    std::optional<Value> themeValue(Element element, const QString& key) const;

    // The section name of an element ("Heading 1", "Code block").
    static QString rawValue(Element element);
    // The element whose section name is exactly `rawValue` (case-sensitive).
    static std::optional<Element> element(QStringView rawValue);
    static const std::array<Element, elementCount>& allElements();

    bool operator==(const ThemeSheet&) const = default;
};

std::size_t qHash(const ThemeSheet::RGBA& color, std::size_t seed = 0);

// Reads a theme page. Pure and linear in the page's length.
ThemeSheet parseThemeSheet(QStringView text);

// The element that a line or heading text names, ignoring case and Markdown
// marks ("> Quote", "**Bold**", "[Link](#)", "| Table |", "code  BLOCK").
std::optional<ThemeSheet::Element> elementNamed(QStringView text);

}  // namespace verrin
