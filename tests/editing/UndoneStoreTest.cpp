/*
 * Exercises a store that remembers undone publications in a JSON file, and the wording shown
 * before an undo or redo. The rig gives each store test its own temporary folder and a fixed
 * clock, and a helper makes publications whose age is a number of minutes. The tests keep,
 * withdraw and forget records through one store, then check the outcome in memory, in the raw
 * file, or through a second store opened on the same path, which stands for a restart. The message
 * test at the end reads its redo titles from such a store.
 */
#include "Verrin/editing/PublicationMessages.h"
#include "Verrin/editing/UndoneStore.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

const QDateTime start(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());

// Without a page the address doubles as its own page, so a page lookup can find the record too. A
// larger `minutes` means a newer record. Both addresses are dereferenced unchecked, so they must
// parse.
Publication publication(const QString& url, int minutes, const QString& page = {})
{
    return {*URL::parse(url), *URL::parse(page.isEmpty() ? url : page), u"Title of "_qs + url, u"before"_qs,
        u"after"_qs, start.addSecs(60 * minutes)};
}

// `file` is built from `folder`, so the two must stay in this order. Stores hold a clock that
// reads `now` through the rig's address: the rig must outlive them and must not be moved or copied
// while one is open.
struct StoreRig {
    TempFolder folder;
    QString file = folder.file(u"undone.json"_qs);
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(5, 12, 9), QTimeZone::utc());

    std::unique_ptr<UndoneStore> open() { return std::make_unique<UndoneStore>(file, [this] { return now; }); }
    // A missing file and an unparsable one both come back as an empty object, so a test that cares
    // about the difference has to check the file itself.
    QJsonObject written() const
    {
        QFile stored(file);
        return stored.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(stored.readAll()).object() : QJsonObject();
    }
};

}  // namespace

TEST(UndoneStore, KeepsAtMostFiftyDroppingTheOldest)
{
    StoreRig rig;
    auto store = rig.open();
    // Dates out of order, so that the oldest is not the first key.
    for (int i = 0; i < UndoneStore::limit; ++i)
        store->keepUndone(publication(u"https://a.test/%1.md"_qs.arg(i, 2, 10, QChar(u'0')), (i * 7) % 50 + 10));
    // This address was at minute 5 * 7 % 50 + 10 = 45 and moves to 100. The count stays at the
    // limit, because the key already exists and nothing has to make room.
    store->keepUndone(publication(u"https://a.test/05.md"_qs, 100));
    EXPECT_EQ(store->entries().size(), UndoneStore::limit) << "replacing an entry drops nothing";
    const UndoneStore::Kept kept = store->keepUndone(publication(u"https://a.test/new.md"_qs, 200));
    EXPECT_EQ(store->entries().size(), UndoneStore::limit);
    ASSERT_TRUE(kept.dropped);
    // The loop's smallest offset is 10 minutes, that is 600 seconds, so this date marks the oldest
    // record.
    EXPECT_EQ(kept.dropped->date, start.addSecs(600));
    EXPECT_FALSE(store->entries().contains(kept.dropped->url.toString()));

    // What is kept survives a restart, read back as it was.
    const auto reopened = rig.open();
    EXPECT_EQ(reopened->entries(), store->entries());
    EXPECT_EQ(rig.written().size(), UndoneStore::limit);
}

TEST(UndoneStore, LooksUpByExactAddressThenByTheNewestOfThePage)
{
    StoreRig rig;
    auto store = rig.open();
    store->keepUndone(publication(u"https://a.test/notes/"_qs, 1));
    store->keepUndone(publication(u"https://a.test/a.md"_qs, 1, u"https://a.test/page"_qs));
    store->keepUndone(publication(u"https://a.test/z.md"_qs, 9, u"https://a.test/page"_qs));
    store->keepUndone(publication(u"https://a.test/m.md"_qs, 5, u"https://a.test/page"_qs));

    // No key equals the page address, so the date decides among its three records: z.md at minute
    // 9 wins although m.md was stored last.
    EXPECT_EQ(store->undonePublication(*URL::parse(u"https://a.test/page"_qs))->url.toString(), u"https://a.test/z.md"_qs);
    // z.md is newer and belongs to the same page, yet a record's own address takes precedence.
    EXPECT_EQ(store->undonePublication(*URL::parse(u"https://a.test/m.md"_qs))->url.toString(), u"https://a.test/m.md"_qs);
    // Keys are exact address texts.
    EXPECT_TRUE(store->undonePublication(*URL::parse(u"https://a.test/notes/"_qs)));
    // The trailing slash counts, both in the key and in the page address, which for this record
    // are the same text.
    EXPECT_FALSE(store->undonePublication(*URL::parse(u"https://a.test/notes"_qs)));
}

TEST(UndoneStore, ForgettingWritesTheFileEvenWithoutAnEntry)
{
    StoreRig rig;
    auto store = rig.open();
    QSignalSpy changes(store.get(), &UndoneStore::entriesChanged);
    store->forgetUndone(*URL::parse(u"https://a.test/none.md"_qs));
    // Checked apart from the contents, since `written()` would also give an empty object if no
    // file had been made.
    EXPECT_TRUE(QFile::exists(rig.file));
    EXPECT_EQ(rig.written(), QJsonObject());
    // The signal follows the entries, not the file: a write that removes nothing stays silent,
    // while the keep and the forget below emit once each.
    EXPECT_EQ(changes.size(), 0);
    store->keepUndone(publication(u"https://a.test/a.md"_qs, 1));
    store->forgetUndone(*URL::parse(u"https://a.test/a.md"_qs));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_TRUE(rig.written().isEmpty());
}

TEST(UndoneStore, AWithdrawnKeepingPutsBackWhatItDisplaced)
{
    StoreRig rig;
    auto store = rig.open();
    const Publication older = publication(u"https://a.test/a.md"_qs, 1);
    store->keepUndone(older);
    Publication newer = publication(u"https://a.test/a.md"_qs, 2);
    newer.published = u"newer text"_qs;
    const UndoneStore::Kept kept = store->keepUndone(newer);
    // `Kept` carries what the call pushed out, either the record under the same address or the
    // oldest one. `withdraw` needs it to restore the earlier state.
    EXPECT_EQ(kept.replaced, older);
    // The undo's write failed: the older record is what Redo Publish finds.
    store->withdraw(kept);
    EXPECT_EQ(store->undonePublication(older.url), older);
    // A fresh store sees the older record as well, so withdrawing also rewrites the file.
    EXPECT_EQ(rig.open()->entries().value(older.url.toString()), older);

    // A keeping that dropped the oldest entry brings it back.
    for (int i = 0; i < UndoneStore::limit - 1; ++i)
        store->keepUndone(publication(u"https://a.test/%1.md"_qs.arg(i), 10 + i));
    // The older record is back at minute 1 and the loop added limit - 1 newer ones from minute 10
    // on, so the store is exactly full and this keep has to push the older one out.
    const UndoneStore::Kept full = store->keepUndone(publication(u"https://a.test/last.md"_qs, 500));
    ASSERT_EQ(full.dropped, older);
    store->withdraw(full);
    EXPECT_EQ(store->entries().size(), UndoneStore::limit);
    EXPECT_EQ(store->undonePublication(older.url), older);
    // Withdrawing works both ways: the dropped record returns and the new one goes, which keeps
    // the count at the limit.
    EXPECT_FALSE(store->undonePublication(*URL::parse(u"https://a.test/last.md"_qs)));
}

TEST(UndoneStore, ADamagedEntryIsDroppedAndTheFileKeptAside)
{
    StoreRig rig;
    QJsonObject good = publication(u"https://a.test/good.md"_qs, 1).toJSON();
    QJsonObject untitled = publication(u"https://a.test/untitled.md"_qs, 2).toJSON();
    untitled.remove(u"title"_qs);
    // Valid in itself, but filed below under other.md while its own address is real.md. A key that
    // disagrees with its record counts as damage.
    const QJsonObject misplaced = publication(u"https://a.test/real.md"_qs, 3).toJSON();
    const QByteArray damaged = QJsonDocument(QJsonObject{{u"https://a.test/good.md"_qs, good},
                                                 {u"https://a.test/untitled.md"_qs, untitled},
                                                 {u"https://a.test/other.md"_qs, misplaced},
                                                 {u"https://a.test/number.md"_qs, 5}})
                                   .toJson();
    rig.folder.write(u"undone.json"_qs, damaged);

    auto store = rig.open();
    EXPECT_EQ(store->entries().keys(), QStringList{u"https://a.test/good.md"_qs});
    store->keepUndone(publication(u"https://a.test/more.md"_qs, 4));
    // The suffix is the rig's clock, 05:12:09 UTC, with hyphens in place of the colons.
    const QString copy = rig.file + u".broken-2026-12-14T05-12-09Z"_qs;
    EXPECT_EQ(store->damagedCopy(), copy);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy is compared byte for byte, so the entries that were left out can still be recovered
    // from it.
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_EQ(rig.written().keys(), (QStringList{u"https://a.test/good.md"_qs, u"https://a.test/more.md"_qs}));

    // A file that is no JSON at all is kept aside too, under the next free name.
    rig.folder.write(u"undone.json"_qs, "{\"https://a.test/x\": {");
    auto broken = rig.open();
    EXPECT_TRUE(broken->entries().isEmpty());
    broken->forgetUndone(*URL::parse(u"https://a.test/x"_qs));
    // The clock has not moved, so the first copy already holds this name and the second one gets a
    // number.
    EXPECT_EQ(broken->damagedCopy(), copy + u"-2"_qs);
    // A sound file is replaced without a copy.
    rig.open()->forgetUndone(*URL::parse(u"https://a.test/x"_qs));
    // The last store opened the valid file that the forget before it had written, so the count
    // stays at the two copies made above.
    EXPECT_EQ(QDir(rig.folder.path()).entryList({u"undone.json.broken-*"_qs}).size(), 2);
}

TEST(PublicationMessages, WordTheQuestionForThePublicationAsked)
{
    StoreRig rig;
    auto store = rig.open();
    const URL web = *URL::parse(u"https://a.test/plan.md"_qs);
    const URL file = *URL::parse(u"file:///home/ada/plan.md"_qs);
    Publication webPublication = publication(web.toString(), 1);
    webPublication.title = u"Plan"_qs;
    Publication filePublication = publication(file.toString(), 1);
    filePublication.title = u"Notes"_qs;
    // The file's publication is the sole record here. A redo takes its title from the store, so
    // the web case below shows empty quotes while the file case shows “Notes”. An undo takes its
    // title from `last` instead.
    store->keepUndone(filePublication);

    // No change asked for means an empty message, even with a last publication at hand. The undo
    // and redo wordings each differ between a web address and a local file, because a file keeps
    // its older texts as versions.
    const struct {
        std::optional<PublicationChange> change;
        std::optional<Publication> last;
        URL shown;
        QString message;
    } cases[] = {
        {std::nullopt, webPublication, web, {}},
        {PublicationChange::undo, webPublication, web,
            u"“Plan” goes back to its version from before your save. Your version stays on this computer: Page ▸ Redo "
            u"Publish puts it back."_qs},
        {PublicationChange::undo, filePublication, file,
            u"“Notes” goes back to its version from before your save. The version you saved stays in the file's "
            u"versions (Page ▸ Versions…)."_qs},
        {PublicationChange::redo, std::nullopt, web,
            u"Your version of “” is published again, replacing the one from before your save."_qs},
        {PublicationChange::redo, std::nullopt, file,
            u"Your version of “Notes” is saved again. The current text stays in the file's versions."_qs},
    };
    for (const auto& test : cases)
        EXPECT_EQ(publicationChangeMessage(test.change, test.last, *store, test.shown), test.message);
    EXPECT_EQ(publicationChangeTitle(PublicationChange::undo), u"Undo Publish?"_qs);
    EXPECT_EQ(PublishedNotice::undoHelp(), u"Put back the version from before your save (asks first)"_qs);
}
