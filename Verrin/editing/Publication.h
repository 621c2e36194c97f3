#pragma once

// One publishing of a page's changed text, as the window remembers it for
// Undo Publish and the undone-publication store keeps it for Redo Publish.

#include "base/URL.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace verrin {

struct Publication {
    URL url;      // where the text was written
    URL pageURL;  // the page as shown
    QString title;
    QString previous;
    QString published;
    QDateTime date;

    // The members "url", "pageURL", "title", "previous", "published" and
    // "date" (seconds since 1 January 2001, 00:00 UTC).
    QJsonObject toJSON() const;
    // None when a member is missing or of the wrong type.
    static std::optional<Publication> fromJSON(const QJsonObject& object);
    bool operator==(const Publication&) const = default;
};

// A change to a publication that the window asks the user to confirm.
enum class PublicationChange { undo, redo };

}  // namespace verrin
