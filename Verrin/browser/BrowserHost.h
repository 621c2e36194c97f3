#pragma once

// What the browser model needs of its window, its page view and the
// desktop. The application implements it for each window; tests fake it.
// A model without a host behaves as a window that is not on screen.

#include "base/URL.h"

#include <QString>

#include <functional>

namespace verrin {
class ElsewhereDesktop;
class FollowDesktop;
}

#include <optional>

namespace verrin {

class BrowserHost {
public:
    virtual ~BrowserHost() = default;
    // The text offset of the paragraph at the top of the page view's visible
    // part, none when the view is at its top or shows no page.
    virtual std::optional<int> readingOffset() const = 0;
    // Editing ended: the window forgets its undo actions.
    virtual void removeUndoActions() = 0;
    // Makes `undo` the window's one undo action, named `name` in the Edit
    // menu ("Publish") and offered while `applies` holds; a window without
    // undo ignores it.
    virtual void registerUndoAction(const QString& name, std::function<void()> undo, std::function<bool()> applies)
    {
        Q_UNUSED(name);
        Q_UNUSED(undo);
        Q_UNUSED(applies);
    }
    // Hands the address to the desktop's application for it (mail, the web
    // browser).
    virtual void openExternally(const URL& address) = 0;
    // Where a resource that is not Markdown may be offered to the desktop's
    // application for it; none lets such a failure stand without an offer.
    virtual ElsewhereDesktop* elsewhereDesktop() { return nullptr; }
    // Where a site's feed is followed; none leaves the feed's address to copy.
    virtual FollowDesktop* followDesktop() { return nullptr; }
    // Brings the window to the front, after the web browser had it (sign-in).
    virtual void bringToFront() {}
};

}  // namespace verrin
