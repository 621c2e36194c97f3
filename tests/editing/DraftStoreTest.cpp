/*
 * Checks when drafts reach their file and what survives a file that cannot be fully read. Text set
 * in an editor state goes to the draft store, which writes after a delay, or at once when told to
 * save or when a draft is removed. The tests look at the JSON on disk or open a second store on
 * the same file, and the store's clock is fixed so that dates can be compared exactly.
 */
#include "Verrin/editing/DraftStore.h"
#include "Verrin/editing/EditorState.h"
#include "base/Settings.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

using verrin::test::address;

// The folder comes first because the two file names are made from it. The stores read now through
// the rig, so the rig has to outlive them.
struct StoreRig {
    TempFolder folder;
    QString file = folder.file(u"drafts.json"_qs);
    Settings settings{folder.file(u"settings.json"_qs)};
    QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(8, 30), QTimeZone::utc());

    // Each call makes a new store on the same file, which is how a test sees what a later start
    // would find.
    std::unique_ptr<DraftStore> open() { return std::make_unique<DraftStore>(file, [this] { return now; }); }
    std::unique_ptr<EditorState> shown(DraftStore& store, const QString& page, bool isNew = false)
    {
        auto session = std::make_unique<EditorState>(address(page), u"# Page\n"_qs, std::nullopt, isNew, settings, &store);
        session->setShown(true);
        return session;
    }
    // Gives an empty object for a missing file as well as for an empty set of drafts, so a test
    // that must tell them apart also checks that the file exists.
    QJsonObject written() const
    {
        QFile stored(file);
        return stored.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(stored.readAll()).object() : QJsonObject();
    }
};

}  // namespace

TEST(DraftStore, ABurstOfTypingIsWrittenOnceAfterTheDelay)
{
    StoreRig rig;
    auto store = rig.open();
    const auto session = rig.shown(*store, u"https://a.test/a.md"_qs);
    // Taken before the first change starts the store's timer, so that the
    // time measured is never less than the timer's, however slow the machine.
    const auto typed = std::chrono::steady_clock::now();
    // Both changes fall within one delay, so the file gets only the second text.
    session->setText(u"# Page, t"_qs);
    session->setText(u"# Page, typed"_qs);
    EXPECT_FALSE(QFile::exists(rig.file)) << "nothing is written at once";
    EXPECT_TRUE(store->isSavePending());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(rig.file); }));
    // A coarse timer, as the store's is, may fire up to 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - typed, DraftStore::saveDelay * 9 / 10);
    EXPECT_FALSE(store->isSavePending());
    const QJsonObject draft = rig.written().value(u"https://a.test/a.md").toObject();
    EXPECT_EQ(draft.value(u"text").toString(), u"# Page, typed"_qs);
    // Dates are stored as seconds since the start of 2001 in UTC. The rig's clock is 9479 days and
    // 8.5 hours after that, which makes 819016200.
    EXPECT_DOUBLE_EQ(draft.value(u"date").toDouble(),
        double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).secsTo(rig.now)));

    // Two pages, two entries; the same page in two windows shares one.
    const auto other = rig.shown(*store, u"https://a.test/b.md"_qs);
    const auto again = rig.shown(*store, u"https://a.test/a.md"_qs);
    other->setText(u"# B"_qs);
    // Replaces the text typed in the first window, as drafts are kept by page address. Three
    // editor states thus leave two drafts.
    again->setText(u"# A, from the second window"_qs);
    store->saveDrafts();
    EXPECT_FALSE(store->isSavePending()) << "a direct save drops the pending one";
    const auto reopened = rig.open();
    EXPECT_EQ(reopened->drafts().size(), 2);
    EXPECT_EQ(reopened->draftFor(address(u"https://a.test/a.md"_qs))->text, u"# A, from the second window"_qs);
}

TEST(DraftStore, RemovingWritesAtOnceOnlyWhenThereWasADraft)
{
    StoreRig rig;
    auto store = rig.open();
    store->removeDraft(address(u"https://a.test/none.md"_qs));
    EXPECT_FALSE(QFile::exists(rig.file)) << "nothing to remove, nothing written";

    const auto session = rig.shown(*store, u"https://a.test/a.md"_qs);
    session->setText(u"# Typed"_qs);
    ASSERT_TRUE(store->isSavePending());
    // The typed text was still waiting to be written. Removing the draft also drops that pending
    // save, so the text cannot reach the file later.
    store->removeDraft(session->url());
    EXPECT_FALSE(store->isSavePending());
    EXPECT_TRUE(QFile::exists(rig.file));
    EXPECT_TRUE(rig.written().isEmpty());
}

TEST(DraftStore, ADamagedEntryIsDroppedAndTheFileKeptAside)
{
    struct Case {
        const char* name;
        QByteArray file;
        QStringList kept;
        bool damaged;
    };
    const QByteArray good = R"("https://a.test/a.md": {"text": "# A", "date": 100.5})";
    // One unreadable entry counts as damage but does not cost its good neighbour, while text that
    // is no JSON loses everything. An empty file is not damage: it has no drafts and leaves no
    // copy.
    const QList<Case> cases{
        {"a good file", "{" + good + "}", {u"https://a.test/a.md"_qs}, false},
        {"an entry without a date", "{" + good + R"(, "https://a.test/b.md": {"text": "# B"}})",
            {u"https://a.test/a.md"_qs}, true},
        {"an entry that is no object", "{" + good + R"(, "https://a.test/b.md": 3})", {u"https://a.test/a.md"_qs},
            true},
        {"text that is no JSON", "{\"https://a.test/a.md\": {\"te", {}, true},
        {"an empty file", "", {}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StoreRig rig;
        rig.folder.write(u"drafts.json"_qs, test.file);
        auto store = rig.open();
        EXPECT_EQ(store->drafts().keys(), test.kept);
        // Saving rewrites the file with the kept drafts alone, so from here on the copy is the
        // only place where the dropped entries can be found.
        store->saveDrafts();
        EXPECT_EQ(!store->damagedCopy().isEmpty(), test.damaged);
        if (test.damaged) {
            QFile copy(store->damagedCopy());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), test.file) << "what could not be read is kept as it was";
        }
        EXPECT_EQ(rig.written().keys(), test.kept);
    }
}
