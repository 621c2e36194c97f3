#pragma once

// What the page view tells the window and its browser model: links hovered
// and opened, selection and section changes, the first screen of a page,
// and pull to refresh. The browser model implements it; a view without a
// host tells nobody. Every call comes on the GUI thread.

#include "Verrin/rendering/LinkTarget.h"
#include "base/LaunchMarks.h"
#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

class LinkTextView;

class PageViewHost {
public:
    virtual ~PageViewHost() = default;
    // A plain click on a link, same-page fragments included.
    virtual void openURL(const URL& url) = 0;
    virtual void openLink(const URL& url, LinkTarget target) = 0;
    // The link under the pointer, or none when the pointer left the links.
    virtual void linkHovered(const std::optional<URL>& url) = 0;
    virtual void selectionChanged(bool wordsSelected, bool inLink) = 0;
    // The heading anchor of the section being read.
    virtual void sectionChanged(const std::optional<QString>& slug) = 0;
    virtual void firstScreenLoaded(int documentID) = 0;
    virtual void registerPageView(LinkTextView* view) = 0;
    // Whether pulling the page past its top reloads it.
    virtual bool refreshes() const = 0;
    virtual void pageRefresh() = 0;
    virtual void pagePull(double progress) = 0;
    // The page is being edited; space then types rather than pages.
    virtual bool isEditing() const = 0;
    // Where the view records the first drawing of a page and its renderings
    // on the GUI thread.
    virtual LaunchMarks& launchMarks() { return LaunchMarks::off(); }
};

}  // namespace verrin
