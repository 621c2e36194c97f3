#pragma once

// What the path bar above a page shows, as functions of the window's model:
// whether it shows, the pages that enclose the page (its site's root, or the
// folders of a local file), the labels and symbols of their buttons, the
// forms the row takes when it is narrow, the page's title and byline, and
// which control (the site's sequence or the reading trail) sits at its end.

#include "Verrin/app/common/Icons.h"
#include "Verrin/loading/pages/PageMetadata.h"
#include "base/URL.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace verrin {

class BrowserModel;

struct PathBarContent {
    enum class Control { none, sequence, trail };

    // The path part shows: a web or file page, not the start page, no editor.
    bool shown = false;
    // Outermost first; never the page itself.
    QList<URL> enclosing;
    Icon rootIcon = Icon::globe;
    QString title;
    // The page's declared link, offered from the title.
    std::optional<URL> titleLink;
    std::optional<QString> author;
    std::optional<URL> authorURL;
    std::optional<QString> date;
    QString dateHelp;
    Control control = Control::none;
    // The sequence control's name.
    QString sequenceName;

    friend bool operator==(const PathBarContent&, const PathBarContent&) = default;
};

PathBarContent pathBarContent(const BrowserModel& model, const DateDisplay& display = {});

// The text of an enclosing page's button: "~" for the home folder, "/" for
// the root, else a folder's name; for a web page its host in display form
// with a port it names.
QString pathLabel(const URL& address);
// The symbol of the outermost button: a globe for the web, a house when a
// file's steps start at the home folder, else a drive.
Icon rootIcon(const URL& shown, const QList<URL>& enclosing);
// The forms the enclosing pages take, widest first: each the range
// [start, end) of pages folded into one "…" menu, or none for all shown.
std::vector<std::optional<std::pair<int, int>>> pathForms(int count);
// The title menu's one item: "Open Link to" the link's host.
QString titleLinkText(const URL& link);

}  // namespace verrin
