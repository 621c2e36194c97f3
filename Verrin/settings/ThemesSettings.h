#pragma once

// The Themes pane: every theme of the library with a small preview, the
// choice of the theme the browser windows use (the setting "theme"), the
// chosen theme's summary and the problems found in its page, its page,
// new themes (a numbered copy of the chosen one, or one from copied text),
// moving a user theme to the trash, and where the theme files are. It keeps
// no theme data of its own: it is drawn again whenever the library or the
// choice changes.

#include "Verrin/themes/ThemeLibrary.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace verrin {

class SettingsHost;
class WarningLabel;

// "Aa" in the theme's font and colours, on its background.
class ThemeSwatch : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size{34, 20};
    explicit ThemeSwatch(Theme theme, QWidget* parent = nullptr);
    QSize sizeHint() const override { return size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme m_theme;
};

class ThemesSettings : public QWidget {
    Q_OBJECT
public:
    ThemesSettings(ThemeLibrary& library, SettingsHost& host, QWidget* parent = nullptr);

    // The entry shown as chosen: the stored one, else the first.
    const ThemeLibrary::Entry* chosenEntry() const;

    // The pane's actions, as its buttons run them.
    void choose(const QString& id);
    void openChosenPage();
    void copyChosen();
    // A new theme from copied text; refused when it sets nothing.
    void newThemeFromText(const QString& text);
    // Asks whether to move the chosen user theme to the trash.
    void confirmDelete();
    void deleteTheme(const ThemeLibrary::Entry& entry);

    // The last failure of a new theme; empty when there is none.
    QString problem() const { return m_problem; }

private:
    void rebuild();
    QWidget* themeRow(const ThemeLibrary::Entry& entry, bool chosen);
    void setProblem(const QString& problem);

    ThemeLibrary& m_library;
    SettingsHost& m_host;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QString m_problem;
    bool m_rebuildQueued = false;
};

}  // namespace verrin
