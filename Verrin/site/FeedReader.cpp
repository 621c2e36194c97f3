/*
 * Converts the choice of feed reader to and from its stored text, lists the choices, and builds
 * the address that hands over a feed. fromStored and stored mirror each other, so a new kind needs
 * a case in both, or a saved choice is lost when it is read back.
 */
#include "Verrin/site/FeedReader.h"

#include <QUrl>

namespace verrin {

std::optional<FeedReader> FeedReader::fromStored(const QString& stored)
{
    constexpr QStringView appPrefix = u"feedApp:";
    if (stored == u"feedApp")
        return FeedReader{Kind::feedApp, std::nullopt};
    // "feedApp:org.example.Reader.desktop" gives the part after the colon; "feedApp:" with nothing
    // behind it is no reader.
    if (stored.startsWith(appPrefix) && stored.size() > appPrefix.size())
        return FeedReader{Kind::feedApp, stored.mid(appPrefix.size())};
    if (stored == u"copy")
        return FeedReader{Kind::copy, std::nullopt};
    if (stored == u"custom")
        return FeedReader{Kind::custom, std::nullopt};
    return std::nullopt;
}

QString FeedReader::stored() const
{
    switch (kind) {
    case Kind::feedApp: return app ? u"feedApp:"_qs + *app : u"feedApp"_qs;
    case Kind::copy: return u"copy"_qs;
    case Kind::custom: return u"custom"_qs;
    }
    return {};
}

std::vector<FeedReader> FeedReader::choices(const std::optional<QStringList>& apps)
{
    std::vector<FeedReader> list;
    // Not known and known to be none differ: an empty list offers no feed application at all, just
    // copying and the custom address.
    if (!apps)
        list.push_back({Kind::feedApp, std::nullopt});
    else
        for (const QString& app : *apps)
            list.push_back({Kind::feedApp, app});
    list.push_back({Kind::copy, std::nullopt});
    list.push_back({Kind::custom, std::nullopt});
    return list;
}

std::optional<URL> followURL(const URL& feed, const std::optional<QString>& addressTemplate, const FeedReader& reader)
{
    const QString scheme = feed.scheme.value_or(QString()).toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (reader.kind == FeedReader::Kind::feedApp) {
        // "feed://host/…" for a plain feed, "feed:https://host/…" for a secure one.
        const QString text = feed.toString();
        // mid(4) drops the letters "http" and leaves "://host/…" to follow "feed".
        return URL::parse(scheme == u"http" ? u"feed"_qs + text.mid(4) : u"feed:"_qs + text);
    }
    if (reader.kind != FeedReader::Kind::custom || !addressTemplate)
        return std::nullopt;
    const QString trimmed = addressTemplate->trimmed();
    if (!trimmed.contains(u"%@"))
        return std::nullopt;
    // The feed's own ":", "/", "?" and "&" are encoded as well, so they can't be taken for parts
    // of the template's address. The result is pure ASCII, so Latin-1 loses nothing.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(feed.toString()));
    const std::optional<URL> address = URL::parse(QString(trimmed).replace(u"%@"_qs, encoded));
    // A template such as "reader/%@" may parse as a relative address; without this test the scheme
    // would be read below although there is none.
    if (!address || !address->scheme)
        return std::nullopt;
    // The desktop opens the result: only a web page or a feed address, never
    // whatever handler some other scheme would start.
    static const QStringList opened{u"http"_qs, u"https"_qs, u"feed"_qs};
    if (!opened.contains(address->scheme->toLower()))
        return std::nullopt;
    return address;
}

}  // namespace verrin
