#pragma once

// The browser windows of the last run, so that the next start shows them
// again: per window its tabs in order, the selected tab and the window's
// place; per tab the request that opened it, the shown address ("page"), how
// far it was read ("offset", the text offset of its first visible paragraph)
// and the back and forward lists ("history", in the browser model's JSON form);
// and the source windows with their requests and places ("sourceWindows", which
// files of earlier versions lack). Kept as JSON in "session.json" of the
// application data folder.
//
// Nothing saved here keeps an address that carries a user name, a password
// or a secret-looking parameter (a token, key, code or signature) in its
// query or fragment: such a shown address is saved as none, such a request
// address is dropped, and such back or forward entries and source windows
// are left out.

#include "Verrin/app/application/TabRequest.h"
#include "Verrin/browser/SourceRequest.h"

#include "base/URL.h"
#include "base/WriteAtomically.h"

#include <QJsonObject>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace verrin {

struct SavedTab {
    // None for a tab that was opened without a request (the first window of a start).
    std::optional<TabRequest> request;
    QString page;  // the shown address as text; empty for none
    std::optional<QJsonObject> history;
    int offset = 0;  // where the shown page was read to; 0 at its top

    friend bool operator==(const SavedTab&, const SavedTab&) = default;
};

struct SavedWindow {
    std::vector<SavedTab> tabs;
    int selectedTab = 0;
    QRect geometry;  // empty when unknown

    friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

struct SavedSourceWindow {
    SourceRequest request;
    QRect geometry;  // empty when unknown

    friend bool operator==(const SavedSourceWindow&, const SavedSourceWindow&) = default;
};

struct Session {
    // Front-most window first.
    std::vector<SavedWindow> windows;
    std::vector<SavedSourceWindow> sourceWindows{};

    friend bool operator==(const Session&, const Session&) = default;
};

// Whether an address may be written to disk: no user information, no
// password, and no secret-looking parameter in its query or fragment.
bool mayBeSaved(const URL& address);

// The session as it may be written: see the header comment.
Session withoutSecrets(Session session);

QByteArray sessionJSON(const Session& session);
// The session in `json`; windows, tabs, entries and source windows that
// cannot be read are left out, and unreadable JSON gives no windows.
Session sessionFromJSON(const QByteArray& json);

class SessionFile {
public:
    // A session file larger than this was not written by the program.
    static constexpr qint64 maxSessionBytes = 16 * 1024 * 1024;
    // Source windows past this many characters of source in all are not
    // saved, so that their texts never make the file too large to be read.
    static constexpr qint64 maxSavedSourceCharacters = 4 * 1024 * 1024;

    // "session.json" in the application data folder.
    static QString standardPath();

    explicit SessionFile(QString path = standardPath());

    // The saved session; no windows when the file is missing or unreadable.
    Session read() const;
    // Writes the session without its secrets.
    [[nodiscard]] std::optional<FileWriteError> write(const Session& session) const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Whether windows are restored at start: not while the setting or the
// environment variable "VNDebugInstance" is present with any value.
bool restoresWindows();

}  // namespace verrin
