#pragma once

// The style editor of one element of the shown page's theme: its header, its
// note, its rows (StyleRows) and the Reset offer, all read from the library
// each time they are asked for; and the writes, each one setting line of
// the theme page through the library. The first change to a built-in theme
// goes into a copy, which becomes the chosen theme, and the editor goes on
// with that copy, so a second change edits it rather than making another.
//
// A model of the GUI thread, without widgets.

#include "Verrin/themes/StyleRows.h"
#include "Verrin/themes/ThemeLibrary.h"

#include <QObject>

namespace verrin {

class StyleEditorModel : public QObject {
    Q_OBJECT
public:
    struct ResetOffer {
        QString title;   // "Reset Page"
        QString footer;  // what resetting does
    };

    StyleEditorModel(ThemeSheet::Element element, QString themeID, ThemeLibrary& library, QObject* parent = nullptr);

    ThemeSheet::Element element() const { return m_element; }
    const QString& themeID() const { return m_themeID; }
    ThemeLibrary& library() const { return m_library; }

    // The library's entry for the theme; none when it has gone.
    const ThemeLibrary::Entry* entry() const;
    // The entry's theme, else the standard theme.
    Theme theme() const;

    // "Heading 2 · Standard"; the label and " · " alone without an entry.
    QString header() const;
    // Under the rows: for a built-in theme, that a change makes a copy; for
    // a theme read only in part, that it cannot be changed.
    std::optional<QString> footer() const;
    // Whether the rows may change the theme (not one read only in part).
    bool canChange() const;
    std::vector<StyleRow> rows() const { return styleRows(m_element, theme()); }
    // Offered for a user theme that sets something for exactly this element.
    std::optional<ResetOffer> resetOffer() const;

    // Writes `value` as the setting `key` of the element.
    void write(const QString& key, const QString& value);
    // Removes every setting of the element from the user theme.
    void reset();

Q_SIGNALS:
    // The library's themes changed: every value may be another.
    void changed();

private:
    ThemeSheet::Element m_element;
    QString m_themeID;
    ThemeLibrary& m_library;
};

}  // namespace verrin
