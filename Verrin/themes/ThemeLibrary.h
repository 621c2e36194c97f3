#pragma once

// The one list of the themes pages can be shown in: the four built-in themes,
// whose pages are resources of the program, and the user's own themes,
// Markdown pages ending ".md" in the Themes folder of the application data
// folder. The library keeps the list current: it watches the folder and the
// theme files in it, and reads them again whenever the program becomes
// active. Reading the folder also makes file names follow theme titles: a
// user theme whose title no longer matches its file name is renamed (never
// onto another file), and renamed() says so.
//
// Built-in themes are never changed: the first change to one goes into a
// user theme copied from it, which becomes the chosen theme. A theme file
// longer than maxThemeFileBytes is listed with its beginning only, and no
// change is ever written into it, so nothing past the limit is lost.
//
// A model of the GUI thread; every operation runs there, file work included.

#include "Verrin/rendering/Theme.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "base/WriteAtomically.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace verrin {

// Why a new theme file was not made.
class ThemeFileError : public std::exception {
public:
    enum class Kind {
        write,     // the folder or the file could not be made (`write` says why)
        tooLarge,  // the page is longer than a theme file may be
    };
    explicit ThemeFileError(FileWriteError write) : m_kind(Kind::write), m_write(std::move(write)) {}
    explicit ThemeFileError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const;
    const char* what() const noexcept override { return "theme file not written"; }

private:
    Kind m_kind;
    std::optional<FileWriteError> m_write;
};

// A theme file's text as read.
struct ThemeText {
    QString text;
    // The file is longer than maxThemeFileBytes and `text` is its beginning.
    bool truncated = false;
};

class ThemeLibrary : public QObject {
    Q_OBJECT
public:
    // At most this many bytes of a theme file are read: a theme is a short
    // page of settings, and every reading of the folder parses every file,
    // so a huge file would otherwise stall the program each time.
    static constexpr qint64 maxThemeFileBytes = 262144;
    // The setting that holds the id of the chosen theme.
    static inline const QString chosenThemeKey = QStringLiteral("theme");

    struct Entry {
        // A built-in theme's raw ID ("paper"), or the user theme's file name
        // as the folder lists it ("My Theme.md").
        QString id;
        Theme theme;
        // The built-in page ("qrc:/themes/Paper.md") or the theme file.
        URL url;
        // Only the beginning of a long file was read: the theme is shown
        // but never changed or copied.
        bool truncated = false;

        bool isBuiltIn() const { return Theme::idNamed(id).has_value(); }
        // The path the page is read from (":/themes/Paper.md" for a built-in).
        QString filePath() const;
        bool operator==(const Entry&) const = default;
    };

    // A theme's title with the file name that goes with it.
    struct NamePair {
        QString title;
        QString fileName;
        bool operator==(const NamePair&) const = default;
    };

    // Where deleted themes go: the desktop's trash, or nowhere (tests).
    enum class Deletion { trash, remove };

    // A library of the themes in `folder`, the chosen one kept in `settings`.
    // The folder is made when it is first watched or written to.
    ThemeLibrary(QString folder, Settings& settings, Deletion deletion = Deletion::trash, QObject* parent = nullptr);

    // The program's library, over "Themes" in the application data folder
    // and the standard settings; made on first use and kept to the end.
    static ThemeLibrary& shared();

    // The built-in themes (standard, paper, phosphor, amber), then the user
    // themes by display name.
    const std::vector<Entry>& entries() const { return m_entries; }
    const QString& folder() const { return m_folder; }
    Settings& settings() const { return m_settings; }

    // The entry whose id is exactly `id`, if any.
    const Entry* entry(const QString& id) const;
    // The theme of `id`; the built-in standard theme when no entry has it.
    Theme theme(const QString& id) const;
    // The theme for a window that shows `page` while `id` is chosen: a
    // theme's own page ("about:themes/Paper", or a theme file, also through a
    // symbolic link) in that very theme, every other page in theme(id).
    Theme themeForPage(const QString& id, const std::optional<URL>& page) const;

    // A built-in theme's localized name, else the page's title, else the
    // file name without its extension.
    static QString displayName(const Entry& entry);
    // Where the entry's page is opened: "about:themes/Green%20Phosphor" for
    // a built-in theme, the file for a user theme.
    static URL pageURL(const Entry& entry);

    // Builds the entries anew from the built-in pages and the folder.
    void reloadThemes();

    // Writes one setting ("- key: value") of `element` into the theme `id`;
    // no value removes it. A built-in theme (or an id without an entry,
    // which stands for the first entry) is first copied into a user theme,
    // which becomes the chosen theme. Nothing is written when the text would
    // not change or the file cannot be read whole. Returns the id of the
    // theme the change belongs to (the copy's, after a copy), so that further
    // changes go there; none when there is no such theme.
    std::optional<QString> setValue(const QString& key, ThemeSheet::Element element,
        const std::optional<QString>& value, const QString& id);
    // Removes every setting of `element` from the user theme `id`; nothing
    // for a built-in theme.
    void resetElement(ThemeSheet::Element element, const QString& id);
    // The entry a change of `id` is written into (see setValue), copying a
    // built-in theme first; none when there is none or the copy failed.
    std::optional<Entry> writableEntry(const QString& id);

    // Makes a user theme from `text` (its common indent removed) titled
    // `title`, else the page's own title, else "My Theme", numbered when the
    // title is taken; returns its id. Throws ThemeFileError.
    QString newTheme(const QString& text, const std::optional<QString>& title);
    // A numbered copy of `entry` ("Dusk 2", "Dusk 3", ...); returns its id.
    // Throws ThemeFileError, also for a theme read only in part.
    QString copyTheme(const Entry& entry);
    // Moves a user theme's file to the trash (else removes it); nothing for
    // a built-in theme. Never reports a failure.
    void deleteTheme(const Entry& entry);

    // The first free title and file name for `title`, counting from `first`
    // (1 gives the title itself, 2 and on "Title 2"); a random file name when
    // the first thousand are taken.
    NamePair uniqueThemeName(const QString& title, int first) const;
    // Whether the folder has an entry named exactly `fileName`.
    bool themeFileExists(const QString& fileName) const;

    // The text of the theme file at `path`: at most maxThemeFileBytes of it,
    // strictly UTF-8; none when it cannot be opened, read or decoded.
    static std::optional<ThemeText> readThemeText(const QString& path);
    // The file-name stem for a title: "/\:*?"<>|" and line feeds become "-",
    // the ends are trimmed; "Theme" when nothing is left or it begins with ".".
    static QString fileSafeName(const QString& title);

Q_SIGNALS:
    void entriesChanged();
    // A user theme's file took the name of its title.
    void renamed(const URL& oldAddress, const URL& newAddress);

private:
    // Numbered titles tried before a random file name is taken.
    static constexpr int maxTitleNumber = 1000;
    // "Title" and "Stem.md" for 1, "Title 2" and "Stem 2.md" for 2, ...
    static NamePair numberedName(const QString& title, const QString& stem, int number);

    std::vector<Entry> builtInEntries() const;
    std::vector<Entry> userEntries() const;
    // Renames files after their titles; whether any file moved.
    bool renameAfterTitles(const std::vector<Entry>& entries);
    void watchFiles();
    QString pathOf(const QString& fileName) const;

    QString m_folder;
    Settings& m_settings;
    Deletion m_deletion;
    std::vector<Entry> m_entries;
    QFileSystemWatcher m_watcher;
};

}  // namespace verrin
