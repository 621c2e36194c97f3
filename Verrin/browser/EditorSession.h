#pragma once

// The editing session of one page as the browser model sees it: the text
// against the text as loaded, whether the page is new, whether it is being
// saved. The editor of the editing subsystem implements it.

#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

// What drafting a new page starts from.
struct DraftContext {
    QString title;
    QString parentTitle;
    QString passage;
    friend bool operator==(const DraftContext&, const DraftContext&) = default;
};

class EditorSession {
public:
    virtual ~EditorSession() = default;
    virtual URL url() const = 0;
    virtual void setURL(const URL& url) = 0;
    virtual QString text() const = 0;
    // The text as loaded.
    virtual QString original() const = 0;
    virtual bool isNew() const = 0;
    virtual bool isSaving() const = 0;
    // Marks the session as the one its window shows.
    virtual void setShown(bool shown) = 0;
    virtual void setDraftContext(std::optional<DraftContext> context) = 0;
};

}  // namespace verrin
