#pragma once

// The classification of a theme page's lines, shared by the reader and the
// editing operations, which rely on one role per line, in line order.

#include "markdown/ThemeSheet.h"

#include <QList>

namespace verrin {

struct ThemeSheet::Role {
    // The line opens the section of an element; no element for a heading
    // that names none. The text is the line's naming text.
    struct Opens {
        std::optional<Element> element;
        QString text;
        bool operator==(const Opens&) const = default;
    };
    // A "- key: value" line, its key normalised.
    struct Setting {
        QString key;
        QString value;
        bool operator==(const Setting&) const = default;
    };
    // Prose, blank lines, code fences and code lines.
    struct Note {
        QString text;
        bool operator==(const Note&) const = default;
    };
    // A line of the leading front matter block, its delimiters included.
    struct FrontMatterLine {
        bool operator==(const FrontMatterLine&) const = default;
    };
    // A bullet that is neither a setting nor an element name.
    struct NotASetting {
        bool operator==(const NotASetting&) const = default;
    };

    std::variant<Opens, Setting, Note, FrontMatterLine, NotASetting> value;
    bool operator==(const Role&) const = default;
};

// The lines of a theme page: cut at every line feed, untrimmed; a final line
// feed leaves a last, empty line. Views into `text`.
QList<QStringView> themeLines(QStringView text);

// One role per line of themeLines(text).
std::vector<ThemeSheet::Role> lineRoles(QStringView text);

// For each line of themeLines(text), the run of backticks or tildes of the
// code fence still open after it; empty where none is.
QList<QStringView> openFences(QStringView text);

// Whose settings the lines of a page are, taken one line after another, for
// the reader and the rewrites alike. Lines before any section are the page's;
// a heading that names no part names the theme while no section has opened,
// and the page's settings go on under it; after a section it opens one of no
// element, whose settings nobody reads.
class SectionWalk {
public:
    void pass(const ThemeSheet::Role& role);
    // The element of the section the last line passed stands in; none in a
    // section of no element.
    std::optional<ThemeSheet::Element> current() const { return m_current; }
    bool seenSection() const { return m_seenSection; }

private:
    std::optional<ThemeSheet::Element> m_current = ThemeSheet::Element::page;
    bool m_seenSection = false;
};

}  // namespace verrin
