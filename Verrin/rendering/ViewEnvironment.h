#pragma once

// What a browser window hands its page view: callbacks for what happens on
// the page and the zoom to render at. The page view reads these values and
// calls a callback when its event happens; an unset callback means nobody
// listens, and the call is skipped. Two environments that differ only in
// their closures compare equal (Callback), so swapping a closure refreshes
// nothing.

#include "Verrin/rendering/Callback.h"
#include "Verrin/rendering/LinkTarget.h"
#include "Verrin/rendering/PageEdit.h"
#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

class LinkTextView;

struct ViewEnvironment {
    // The link under the pointer, or none when the pointer leaves links.
    std::optional<Callback<const std::optional<URL>&>> linkHover;
    // A press on a link, for fetching ahead; the page view raises none.
    std::optional<Callback<const URL&>> linkPress;
    // The selected words the user wants linked to a new page.
    std::optional<Callback<const QString&>> linkToNew;
    // A link to open in a new tab or window.
    std::optional<Callback<const URL&, const LinkTarget&>> openLink;
    // An edit request from the context menu.
    std::optional<Callback<const PageEdit&>> pageEdit;
    // After each selection change: whether text is selected, and whether the
    // selection lies on a link.
    std::optional<Callback<bool, bool>> selectionChanged;
    // The anchor of the heading whose section is being read, or none.
    std::optional<Callback<const std::optional<QString>&>> sectionChanged;
    // The page's text view, once it exists.
    std::optional<Callback<LinkTextView*>> registerPageView;
    // Whether the window's bars are folded; the page view does not read it.
    std::optional<Callback<bool>> barsFolded;
    // The page zoom to render at.
    double markdownZoom = 1.0;
    // The identifier of the document whose first screen has just been shown.
    std::optional<Callback<int>> firstScreenLoaded;
    // A completed pull-to-refresh gesture.
    std::optional<Callback<>> pageRefresh;
    // The progress of a pull-to-refresh gesture while it lasts.
    std::optional<Callback<double>> pagePull;

    friend bool operator==(const ViewEnvironment&, const ViewEnvironment&) = default;
};

}  // namespace verrin
