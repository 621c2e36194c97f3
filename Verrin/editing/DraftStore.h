#pragma once

// The unpublished text of every page the user is editing, kept so that it
// survives closing the window, quitting or a crash, and comes back the next
// time the same page is edited. Drafts are held by page address and written
// to "drafts.json" in the application data folder: one JSON object whose
// members are addresses, each {"text": ..., "date": seconds since 1 January
// 2001 UTC}. A change is written one second after it was noted, so a burst of
// keystrokes costs one write; saveDrafts() writes at once (window close, tab
// close, quit).
//
// The file is read entry by entry: an entry that cannot be read is dropped
// and the others stay; a file with anything unreadable in it is copied aside
// ("drafts.json.broken-<UTC time>") before it is first replaced. Writes are
// atomic.
//
// One instance on the GUI thread.

#include "base/URL.h"
#include "Verrin/editing/StateFile.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace verrin {

class EditorState;

class DraftStore : public QObject {
    Q_OBJECT
public:
    struct Draft {
        QString text;
        QDateTime date;
        friend bool operator==(const Draft&, const Draft&) = default;
    };
    // By the text of each page's address.
    using Drafts = QMap<QString, Draft>;
    using Now = std::function<QDateTime()>;

    // How long after a change the file is written.
    static constexpr std::chrono::milliseconds saveDelay{1000};

    // Reads `file` once; `now` dates drafts and the copy of a damaged file.
    explicit DraftStore(QString file, Now now = {}, QObject* parent = nullptr);
    ~DraftStore() override;

    // "drafts.json" in the application data folder, made on first use.
    static DraftStore& shared();

    const Drafts& drafts() const { return m_drafts; }
    const QString& file() const { return m_file.path(); }
    bool isSavePending() const { return m_saveTimer.isActive(); }

    std::optional<Draft> draftFor(const URL& address) const;
    // Keeps the session's text under its address, or drops it when the
    // session has no changes; the file is written saveDelay later.
    void noteDraft(const EditorState& session);
    // Drops the draft of `address`; writes at once when there was one.
    void removeDraft(const URL& address);
    // Writes all drafts now; a delayed save still pending is dropped.
    void saveDrafts();

    // The failure of the last write of the file, if it failed.
    const std::optional<FileWriteError>& writeError() const { return m_file.writeError(); }
    // Where a damaged file was copied before it was replaced (empty when none was).
    const QString& damagedCopy() const { return m_file.damagedCopy(); }

private:
    void read();

    StateFile m_file;
    Now m_now;
    Drafts m_drafts;
    // The delayed save; owned here, so that it ends with the store.
    QTimer m_saveTimer;
};

}  // namespace verrin
