#pragma once

// The publications the user has undone, kept so that each can be published
// again (Redo Publish) or shown, also after the program restarts: at most
// fifty, keyed by the exact text of the address each one wrote, in the file
// "undone.json" of the application data folder, written whole and atomically
// after every change.
//
// The file is read entry by entry: an entry that cannot be read is dropped
// and the others stay; a file with anything unreadable in it is copied aside
// ("undone.json.broken-<UTC time>") before it is first replaced.
//
// One instance on the GUI thread; everything is immediate.

#include "Verrin/editing/Publication.h"
#include "Verrin/editing/StateFile.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace verrin {

class UndoneStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(verrin::UndoneStore::Entries entries READ entries NOTIFY entriesChanged)
public:
    // The most publications kept; the oldest goes when one more comes.
    static constexpr int limit = 50;

    // By the text of each publication's `url`.
    using Entries = QMap<QString, Publication>;
    using Now = std::function<QDateTime()>;

    // What keeping a publication displaced, so that an undo whose write
    // fails can put the store back as it was.
    struct Kept {
        Publication publication;
        // The entry it replaced, under the same address.
        std::optional<Publication> replaced;
        // The oldest entry, dropped to stay within the limit.
        std::optional<Publication> dropped;
    };

    // Reads `file` once; `now` dates the copy of a damaged file.
    explicit UndoneStore(QString file, Now now = {}, QObject* parent = nullptr);

    // The program's store: "undone.json" in the application data folder,
    // made on first use.
    static UndoneStore& shared();

    const Entries& entries() const { return m_entries; }
    const QString& file() const { return m_file.path(); }

    // The publication kept under the exact text of `address`; else the newest
    // one whose page is `address` (the earlier key among equal dates); else none.
    std::optional<Publication> undonePublication(const URL& address) const;

    // Keeps `publication` under its `url`, replacing what is kept there.
    Kept keepUndone(Publication publication);
    // Takes a keeping back: its publication goes, and what it displaced
    // comes back.
    void withdraw(const Kept& kept);
    // Removes what is kept under the exact text of `address`; the file is
    // written again in any case.
    void forgetUndone(const URL& address);

    // The failure of the last write of the file, if it failed.
    const std::optional<FileWriteError>& writeError() const { return m_file.writeError(); }
    // Where a damaged file was copied before it was replaced (empty when none was).
    const QString& damagedCopy() const { return m_file.damagedCopy(); }

Q_SIGNALS:
    void entriesChanged();

private:
    void read();
    void setEntries(Entries entries);
    void save();

    StateFile m_file;
    Entries m_entries;
};

}  // namespace verrin
