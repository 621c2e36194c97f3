#pragma once

// What the status bar at the bottom of a browser window shows, as functions
// of the window's state, the shared mark and the zoom: the status item (the
// link under the pointer, a failure, or the page's timings), the mark chip,
// the zoom button, the language menu and the developer tools button.

#include "Verrin/app/commands/BrowserState.h"
#include "Verrin/app/common/Icons.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace verrin {

// `duration` in milliseconds as `locale` writes numbers: two fraction
// digits below 10 ms, none from 10 ms on.
QString millisecondsText(std::chrono::nanoseconds duration, const QLocale& locale = QLocale());

struct StatusItem {
    enum class Kind { none, link, failure, timings };
    Kind kind = Kind::none;
    // The link's address, the failure, or the parse time.
    QString text;
    // With the timings: the load time, or that images are still loading.
    QString secondText;
    QString secondHelp;
    friend bool operator==(const StatusItem&, const StatusItem&) = default;
};
StatusItem statusItem(const BrowserState& state, const QLocale& locale = QLocale());

struct MarkChipContent {
    // A button that links the selected words to the mark, else a label.
    bool canLink = false;
    QString title;
    Icon icon = Icon::marked;
    QString help;
    friend bool operator==(const MarkChipContent&, const MarkChipContent&) = default;
};
// Selected words on a page the user may edit, other than the marked page
// itself, can be linked to it.
bool markCanLink(const BrowserState& state, const MarkedPage& mark);
MarkChipContent markChipContent(const BrowserState& state, const MarkedPage& mark);
QString forgetMarkTitle();
QString forgetMarkHelp();

// The zoom button's title ("125 %"); none at exactly 100 percent.
std::optional<QString> zoomButtonTitle(double zoom);
QString zoomButtonHelp();

struct LanguageMenuContent {
    enum class Kind { none, label, menu };
    struct Item {
        QString name;
        URL url;
        friend bool operator==(const Item&, const Item&) = default;
    };
    Kind kind = Kind::none;
    QString title;
    QString help;
    std::vector<Item> items;
    friend bool operator==(const LanguageMenuContent&, const LanguageMenuContent&) = default;
};
LanguageMenuContent languageMenuContent(const BrowserState& state, const QLocale& locale = QLocale());

// The name `locale` gives the language `code` ("de" reads "German" in
// English), capitalized as a name standing alone; the code itself when the
// locale has no name for it.
QString languageName(const QString& code, const QLocale& locale = QLocale());

QString developerToolsTitle();
QString developerToolsHelp();

}  // namespace verrin
