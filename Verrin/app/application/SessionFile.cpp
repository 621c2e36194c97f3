/*
 * Turns the browser's windows into JSON and back, and keeps credentials out of what is written.
 * write() runs the session through withoutSecrets() and sessionJSON() before the atomic write;
 * read() checks the size and hands the bytes to sessionFromJSON(). Each JSON writer has a matching
 * reader, which leaves out a tab or window it cannot use rather than giving up the whole session.
 * mayBeSaved() is the one test of an address, used for requests, shown pages, history entries and
 * source windows alike.
 */
#include "Verrin/app/application/SessionFile.h"

#include "base/ApplicationDataFolder.h"
#include "base/Settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace verrin {
namespace {

// Parameter names that carry credentials in the addresses of sign-in flows,
// signed links and API keys.
constexpr std::array secretNames{"code", "key", "apikey", "api_key", "auth", "sig", "password",
    "passwd", "pwd", "session", "sessionid", "sid"};
// Any parameter whose name holds one of these is taken as a secret too.
constexpr std::array secretNameParts{"token", "secret", "password", "credential", "signature"};

// Compares without regard to case. The short names must match whole, so "keyword" passes although
// it begins with "key"; the name parts match anywhere, so "Access_Token" is caught through
// "token".
bool isSecretName(const QString& name)
{
    const QString lower = name.toLower();
    return std::ranges::any_of(secretNames, [&](const char* secret) { return lower == QLatin1String(secret); })
        || std::ranges::any_of(secretNameParts, [&](const char* part) { return lower.contains(QLatin1String(part)); });
}

bool hasSecretParameter(const std::optional<QString>& component)
{
    if (!component)
        return false;
    // A fragment may hold a path before its parameters ("#/done?access_token=").
    QString parameters = *component;
    // From "/done?code=x" the cut leaves "code=x"; without it the name would be "/done?code",
    // which equals none of the whole names.
    if (const qsizetype question = parameters.indexOf(u'?'); question >= 0)
        parameters = parameters.sliced(question + 1);
    // Names are compared decoded, so a percent-encoded letter does not hide one.
    for (const auto& [name, value] : QUrlQuery(parameters).queryItems(QUrl::FullyDecoded))
        if (isSecretName(name))
            return true;
    return false;
}

// Text that does not parse as an address cannot be checked, so it counts as not to be saved.
bool textMayBeSaved(const QString& text)
{
    const std::optional<URL> address = URL::parse(text);
    return address && mayBeSaved(*address);
}

QJsonArray entriesWithoutSecrets(const QJsonArray& entries)
{
    QJsonArray kept;
    for (const QJsonValue& entry : entries)
        if (textMayBeSaved(entry.toObject().value(u"url"_qs).toString()))
            kept.append(entry);
    return kept;
}

// The tab itself stays, with its request's identifier, so the window keeps its number of tabs and
// selectedTab still points at the same one.
SavedTab tabWithoutSecrets(SavedTab tab)
{
    if (tab.request && tab.request->url && !mayBeSaved(*tab.request->url))
        tab.request->url.reset();
    if (!tab.page.isEmpty() && !textMayBeSaved(tab.page))
        tab.page.clear();
    if (tab.history) {
        // Only these two lists are filtered; other values in the history object are written as
        // they came.
        for (const QString& key : {u"back"_qs, u"forward"_qs})
            if (tab.history->value(key).isArray())
                tab.history->insert(key, entriesWithoutSecrets(tab.history->value(key).toArray()));
    }
    return tab;
}

QJsonObject tabJSON(const SavedTab& tab)
{
    QJsonObject object{{u"page"_qs, tab.page}};
    if (tab.request)
        object.insert(u"request"_qs, tab.request->toJSON());
    if (tab.history)
        object.insert(u"history"_qs, *tab.history);
    // Left out at the top of the page; tabFromJSON() reads a missing offset as 0.
    if (tab.offset > 0)
        object.insert(u"offset"_qs, tab.offset);
    return object;
}

std::optional<SavedTab> tabFromJSON(const QJsonObject& object)
{
    std::optional<TabRequest> request;
    // A tab may lack a request, but one that is there and unreadable rejects the whole tab.
    if (object.contains(u"request"_qs)) {
        request = TabRequest::fromJSON(object.value(u"request"_qs).toObject());
        if (!request)
            return std::nullopt;
    }
    SavedTab tab{std::move(request), object.value(u"page"_qs).toString(), std::nullopt};
    if (object.value(u"history"_qs).isObject())
        tab.history = object.value(u"history"_qs).toObject();
    tab.offset = std::max(object.value(u"offset"_qs).toInt(0), 0);
    return tab;
}

QJsonArray geometryJSON(const QRect& geometry)
{
    return QJsonArray{geometry.x(), geometry.y(), geometry.width(), geometry.height()};
}

QRect geometryFromJSON(const QJsonValue& value)
{
    const QJsonArray geometry = value.toArray();
    // Anything but four values gives an empty rectangle, which stands for an unknown place.
    if (geometry.size() != 4)
        return {};
    return QRect(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
}

QJsonObject windowJSON(const SavedWindow& window)
{
    QJsonArray tabs;
    for (const SavedTab& tab : window.tabs)
        tabs.append(tabJSON(tab));
    QJsonObject object{{u"tabs"_qs, tabs}, {u"selectedTab"_qs, window.selectedTab}};
    if (!window.geometry.isEmpty())
        object.insert(u"geometry"_qs, geometryJSON(window.geometry));
    return object;
}

std::optional<SavedWindow> windowFromJSON(const QJsonObject& object)
{
    SavedWindow window;
    for (const QJsonValue& value : object.value(u"tabs"_qs).toArray())
        if (std::optional<SavedTab> tab = tabFromJSON(value.toObject()))
            window.tabs.push_back(std::move(*tab));
    // Must come before the clamp: with no tabs its upper bound would be -1, below the lower one,
    // which std::clamp does not allow. With three tabs a saved index of 7 becomes 2.
    if (window.tabs.empty())
        return std::nullopt;
    window.selectedTab = std::clamp(object.value(u"selectedTab"_qs).toInt(), 0, int(window.tabs.size()) - 1);
    window.geometry = geometryFromJSON(object.value(u"geometry"_qs));
    return window;
}

QJsonObject sourceWindowJSON(const SavedSourceWindow& window)
{
    QJsonObject object{{u"request"_qs, window.request.toJSON()}};
    if (!window.geometry.isEmpty())
        object.insert(u"geometry"_qs, geometryJSON(window.geometry));
    return object;
}

std::optional<SavedSourceWindow> sourceWindowFromJSON(const QJsonObject& object)
{
    std::optional<SourceRequest> request = SourceRequest::fromJSON(object.value(u"request"_qs).toObject());
    if (!request)
        return std::nullopt;
    return SavedSourceWindow{std::move(*request), geometryFromJSON(object.value(u"geometry"_qs))};
}

// The source windows that may be written, in order, until their texts reach
// the bound.
std::vector<SavedSourceWindow> sourceWindowsToSave(std::vector<SavedSourceWindow> windows)
{
    std::vector<SavedSourceWindow> kept;
    qint64 characters = 0;
    for (SavedSourceWindow& window : windows) {
        if (!mayBeSaved(window.request.url))
            continue;
        // Windows skipped above do not count. With texts of 3,000,000 and 2,000,000 characters the
        // first is kept and the second brings the sum past 4,194,304, which ends the loop even if
        // a later, shorter text would fit.
        characters += window.request.source.size() + window.request.title.size();
        if (characters > SessionFile::maxSavedSourceCharacters)
            break;
        kept.push_back(std::move(window));
    }
    return kept;
}

}  // namespace

bool mayBeSaved(const URL& address)
{
    return !address.user && !address.password && !hasSecretParameter(address.query)
        && !hasSecretParameter(address.fragment);
}

// Works on its own copy, so the caller's session keeps its addresses.
Session withoutSecrets(Session session)
{
    for (SavedWindow& window : session.windows)
        for (SavedTab& tab : window.tabs)
            tab = tabWithoutSecrets(std::move(tab));
    session.sourceWindows = sourceWindowsToSave(std::move(session.sourceWindows));
    return session;
}

QByteArray sessionJSON(const Session& session)
{
    QJsonArray windows;
    for (const SavedWindow& window : session.windows)
        windows.append(windowJSON(window));
    QJsonArray sourceWindows;
    for (const SavedSourceWindow& window : session.sourceWindows)
        sourceWindows.append(sourceWindowJSON(window));
    return QJsonDocument(QJsonObject{{u"windows"_qs, windows}, {u"sourceWindows"_qs, sourceWindows}}).toJson();
}

Session sessionFromJSON(const QByteArray& json)
{
    Session session;
    // Unreadable JSON gives a null document, whose object is empty, so both loops find nothing.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (const QJsonValue& value : object.value(u"windows"_qs).toArray())
        if (std::optional<SavedWindow> window = windowFromJSON(value.toObject()))
            session.windows.push_back(std::move(*window));
    for (const QJsonValue& value : object.value(u"sourceWindows"_qs).toArray())
        if (std::optional<SavedSourceWindow> window = sourceWindowFromJSON(value.toObject()))
            session.sourceWindows.push_back(std::move(*window));
    return session;
}

QString SessionFile::standardPath()
{
    return appDataFolder() + u"/session.json"_qs;
}

SessionFile::SessionFile(QString path)
    : m_path(std::move(path))
{
}

Session SessionFile::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxSessionBytes)
        return {};
    return sessionFromJSON(file.readAll());
}

std::optional<FileWriteError> SessionFile::write(const Session& session) const
{
    // The secrets are removed here, so callers pass the session as it is.
    return writeAtomically(sessionJSON(withoutSecrets(session)), m_path);
}

bool restoresWindows()
{
    // Evaluated on the first call and kept, so a later change of the setting has no effect in this
    // run.
    static const bool restores = !qEnvironmentVariableIsSet("VNDebugInstance")
        && !Settings::standard().contains(u"VNDebugInstance"_qs);
    return restores;
}

}  // namespace verrin
