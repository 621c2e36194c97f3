#pragma once

// How a followed site's feed reaches the user: a desktop application that
// handles feeds, the feed's address copied, or an address of the user's own
// into which the feed's address is put. The choice is kept as a short text
// in the setting "subscribe.reader", the address of the user's own in
// "subscribe.template".

#include "base/URL.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace verrin {

struct FeedReader {
    enum class Kind {
        feedApp,  // the application `app`, or the desktop's own choice for feeds
        copy,
        custom,
    };
    Kind kind = Kind::feedApp;
    // The application's .desktop file ("org.example.Reader.desktop").
    std::optional<QString> app;

    static inline const QString readerKey = QStringLiteral("subscribe.reader");
    static inline const QString templateKey = QStringLiteral("subscribe.template");

    // The reader a stored text names: "feedApp", "feedApp:" and a .desktop
    // file, "copy", "custom"; none for any other text.
    static std::optional<FeedReader> fromStored(const QString& stored);
    QString stored() const;

    // The choices offered: one per application handling feeds (the single
    // desktop choice while they are not known), then copying, then the
    // address of one's own.
    static std::vector<FeedReader> choices(const std::optional<QStringList>& apps);

    bool operator==(const FeedReader&) const = default;
};

// The address that hands `feed` to `reader`: for a feed application, the
// feed's address as a "feed:" address; for the user's own address, the
// template trimmed, with every "%@" replaced by the feed's address
// percent-encoded; it must hold "%@" and give an "http", "https" or "feed"
// address. None for copying and for a feed that is not "http" or "https".
std::optional<URL> followURL(const URL& feed, const std::optional<QString>& addressTemplate, const FeedReader& reader);

}  // namespace verrin
