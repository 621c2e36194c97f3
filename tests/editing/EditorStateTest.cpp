/*
 * Exercises EditorState, the session behind one page being edited: its text, the pages its links
 * would create, the preview, the stored drafts and the text a language model writes. SessionRig
 * gives the sessions settings and a draft store in a temporary folder, so sessions made by one rig
 * share both. ScriptedModel plays the model and lets a test step in between two snapshots. Text
 * given by setText() can be checked at once, while text given by typeText() is scanned later on a
 * worker, so those tests must wait before they look at the preview.
 */
#include "Verrin/editing/DraftStore.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/editing/LanguageModel.h"
#include "base/Settings.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace verrin;
using namespace verrin::test;

namespace {

using verrin::test::address;

// The folder is declared first because the settings and drafts take their paths from it, and
// because members are destroyed in reverse, it goes last. Sessions are handed the settings and a
// pointer to the drafts, so a rig must be declared before its sessions and outlive them.
struct SessionRig {
    TempFolder folder;
    Settings settings{folder.file(u"settings.json"_qs)};
    DraftStore drafts{folder.file(u"drafts.json"_qs)};

    // Each session gets the same address and ETag, so two sessions of one rig stand for the same
    // page opened twice. The quotes inside the ETag are part of its value.
    std::unique_ptr<EditorState> session(const QString& text, bool isNew = false)
    {
        return std::make_unique<EditorState>(
            address(u"https://a.test/notes/start.md"_qs), text, u"\"1\""_qs, isNew, settings, &drafts);
    }
};

// Joins path, address and title into one string per page, so that a single comparison covers all
// three along with the order and number of the pages.
QStringList pagePaths(const QList<EditorState::NewPage>& pages)
{
    QStringList paths;
    for (const EditorState::NewPage& page : pages)
        paths.append(page.path + u' ' + page.url.toString() + u' ' + page.title);
    return paths;
}

// A model that answers with the snapshots given, then fails when told to.
class ScriptedModel final : public LanguageModel {
public:
    // Each snapshot is the whole answer so far, not what was added since the last one.
    QStringList snapshots;
    // Thrown after the last snapshot, when part of an answer is already in the editor.
    std::optional<std::string> failure;
    // Runs between two snapshots, as a user typing while the model writes.
    std::function<void(int)> between;
    // What respond() was given, kept for the test to compare once the task has ended.
    QString instructions;
    QString prompt;

    bool isAvailable() const override { return true; }
    QCoro::Task<> respond(QString givenInstructions, QString givenPrompt, Snapshot snapshot) override
    {
        instructions = givenInstructions;
        prompt = givenPrompt;
        for (int index = 0; index < snapshots.size(); ++index) {
            snapshot(snapshots[index]);
            if (between)
                between(index);
        }
        if (failure)
            throw std::runtime_error(*failure);
        // Nothing is awaited here, so this statement alone makes the function a coroutine. That is
        // what turns the throw above into a failure of the task, seen by whoever awaits it.
        co_return;
    }
};

}  // namespace

TEST(EditorState, WikiLinksAndLinkedPagesMakeTheNewPages)
{
    SessionRig rig;
    // "Trip Notes" and "trip  notes" differ in case and spacing but come to the one slug
    // trip-notes, and "!!" leaves no character for a slug.
    const auto session = rig.session(u"# Start\n\nSee [[Trip Notes]] and [[trip  notes]] and [[!!]].\n"_qs);
    EXPECT_EQ(pagePaths(session->newPages()),
        (QStringList{u"trip-notes.md https://a.test/notes/trip-notes.md Trip Notes"_qs,
            u"page.md https://a.test/notes/page.md !!"_qs}))
        << "the first title of a slug wins, and an empty slug is page.md";
    EXPECT_EQ(session->preview().title(), u"Start"_qs);
    EXPECT_TRUE(session->publishedText().contains(u"[Trip Notes](trip-notes.md)"_qs));
    EXPECT_TRUE(session->text().contains(u"[[Trip Notes]]"_qs)) << "the editor keeps the wiki form";

    // A page linked by hand stays listed; its link decides whether it is created.
    ASSERT_EQ(session->addLinkedPage(u"Plan"_qs, u"plan.md"_qs), address(u"https://a.test/notes/plan.md"_qs));
    // addLinkedPage() only registers the page. newPages() lists a registered page while the
    // present text links to it, next to the pages of the wiki links.
    EXPECT_EQ(session->newPages().size(), 2) << "the text does not link to plan.md yet";
    session->setText(session->text() + u"[Plan](plan.md)\n"_qs);
    EXPECT_EQ(session->newPages().size(), 3);
    session->setText(u"# Start\n"_qs);
    EXPECT_TRUE(session->newPages().isEmpty());
    EXPECT_EQ(session->linkedPages().size(), 1) << "linked pages only grow";
    // The text before this one had no link at all, so finding plan.md again shows that the
    // registered page outlived it.
    session->setText(u"[Plan](plan.md)"_qs);
    EXPECT_EQ(pagePaths(session->newPages()), QStringList{u"plan.md https://a.test/notes/plan.md Plan"_qs});

    // A new address does not rescan until the text changes.
    session->setURL(address(u"https://a.test/elsewhere/start.md"_qs));
    EXPECT_EQ(session->newPages().first().url, address(u"https://a.test/notes/plan.md"_qs));
}

TEST(EditorState, LinkingTheSelectionToANewPage)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<TextSelection> selection;
        // The text afterwards; the same text when nothing is linked.
        QString linked;
        // Where the insertion point stands after linking, just behind the new link; -1 marks a
        // case in which nothing is linked.
        int caret = -1;
    };
    const QString twoLines = u"one\ntwo"_qs;
    // A range is a start and a length. In the first case 5 and 12 cover two spaces, "Trip Plan"
    // and one more space, so the second space before "now" stays. The link replaces them after the
    // 5 characters of "Go to": 11 for the bracketed text and 14 for the destination put the caret
    // at 30. The second case gives 4 + 11 + 10 = 25, the two backslashes included.
    const QList<Case> cases{
        {"spaces around two words go too", u"Go to  Trip Plan  now"_qs, TextSelection::range(5, 12),
            u"Go to[Trip Plan](trip-plan.md) now"_qs, 30},
        {"brackets are escaped", u"see a [b] c"_qs, TextSelection::range(4, 7), u"see [a \\[b\\] c](a-b-c.md)"_qs, 25},
        {"no selection", u"words"_qs, std::nullopt, u"words"_qs},
        {"an insertion point", u"words"_qs, TextSelection::insertionPoint(2), u"words"_qs},
        {"white space only", u"a   b"_qs, TextSelection::range(1, 3), u"a   b"_qs},
        {"across two lines", twoLines, TextSelection::range(0, 7), twoLines},
        {"several ranges", u"one two"_qs, TextSelection{{{0, 3}, {4, 3}}}, u"one two"_qs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SessionRig rig;
        const auto session = rig.session(test.text);
        session->setSelection(test.selection);
        const std::optional<URL> page = session->linkSelectionToNewPage();
        EXPECT_EQ(session->text(), test.linked);
        EXPECT_EQ(page.has_value(), test.caret >= 0);
        if (test.caret >= 0) {
            EXPECT_EQ(session->selection(), TextSelection::insertionPoint(test.caret));
            EXPECT_EQ(session->newPages().size(), 1);
        }
    }
}

TEST(EditorState, ChangesModeAndSignals)
{
    SessionRig rig;
    const auto session = rig.session(u"# A\n"_qs);
    EXPECT_TRUE(session->isRich()) << "rich while unset";
    EXPECT_FALSE(session->hasChanges());
    EXPECT_TRUE(rig.session(u"# A\n"_qs, true)->hasChanges()) << "a new page has changes as it is";

    session->setRich(false);
    EXPECT_FALSE(rig.session(u"x"_qs)->isRich()) << "the next session opens in the mode chosen last";
    // With the stored value gone, only a fresh write by the next call can bring it back, although
    // the session's mode does not change.
    rig.settings.remove(QString(EditorState::richSetting));
    session->setRich(false);
    EXPECT_EQ(rig.settings.value(QString(EditorState::richSetting)), QJsonValue(false))
        << "the same mode is written again";
    rig.settings.setValue(QString(EditorState::richSetting), u"yes"_qs);
    EXPECT_TRUE(rig.session(u"x"_qs)->isRich()) << "a value that is no Boolean counts as unset";

    // setText() signals before it returns, so the counts can be read straight away. The first call
    // repeats the loaded text and must stay silent.
    QSignalSpy texts(session.get(), &EditorState::textChanged);
    QSignalSpy previews(session.get(), &EditorState::previewChanged);
    session->setText(u"# A\n"_qs);
    EXPECT_EQ(texts.count(), 0);
    EXPECT_EQ(previews.count(), 0);
    session->setText(u"# B\n"_qs);
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(previews.count(), 1);
    EXPECT_TRUE(session->hasChanges());
}

// Typed text is scanned on a worker once typing pauses: a burst of typing
// gives the preview and new pages of its last text, and a scan of an older
// text, still running when the text changes again, never lands over the
// newer one's preview, whether the newer one is typed or set.
TEST(EditorState, TypedTextIsScannedAfterThePauseAndOnlyTheLatestLands)
{
    SessionRig rig;
    const auto session = rig.session(u"# A\n"_qs);
    // Long enough that its scan is still running when the text changes again.
    const QString longer = u"Some words and a [[Link]] here.\n\n"_qs.repeated(4000);
    // The preview's title at each signal, in order, so a scan that landed too late would show as
    // "Older" at the end of the list.
    QStringList previews;
    QObject::connect(session.get(), &EditorState::previewChanged,
        [&] { previews.append(session->preview().title().value_or(QString())); });

    // No events are handled between these calls, so the pause cannot run out halfway through the
    // burst. The text itself changes at once; only the scan waits.
    for (const QString& typed : {u"# T"_qs, u"# Ty"_qs, u"# Typed\n\n[[Plan]]\n"_qs})
        session->typeText(typed);
    EXPECT_EQ(session->text(), u"# Typed\n\n[[Plan]]\n"_qs);
    // A scan counts as pending from the first keystroke, through the pause as well as the work
    // itself.
    EXPECT_TRUE(session->isScanPending());
    EXPECT_TRUE(previews.isEmpty()) << "no parse while typing";
    ASSERT_TRUE(waitUntil([&] { return !session->isScanPending(); }));
    EXPECT_EQ(previews, QStringList{u"Typed"_qs}) << "one scan, of the last text";
    EXPECT_EQ(pagePaths(session->newPages()), QStringList{u"plan.md https://a.test/notes/plan.md Plan"_qs});

    const struct {
        const char* then;
        std::function<void()> change;
    } cases[] = {
        {"typed", [&] { session->typeText(u"# Newer\n"_qs); }},
        {"set", [&] { session->setText(u"# Newer\n"_qs); }},
    };
    for (const auto& change : cases) {
        SCOPED_TRACE(change.then);
        session->setText(u"# A\n"_qs);
        previews.clear();
        // The repeated paragraph has 33 characters, so this text runs to about 132,000. Its
        // [[Link]] would turn up in newPages() if the scan landed last.
        session->typeText(u"# Older\n\n"_qs + longer);
        // The pause passes and the older text's scan starts on a worker.
        QTest::qWait(int(2 * EditorState::typingScanDelay.count()));
        // Either change must outdate the scan already started: typeText() begins another pause,
        // while setText() brings the preview up to date by itself.
        change.change();
        ASSERT_TRUE(waitUntil([&] { return !session->isScanPending(); }));
        // The older scan may still be running when nothing is pending any more. Waiting for the
        // pool and then handling queued events gives its result every chance to arrive before the
        // checks; in the reverse order a result posted late would go unnoticed.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ASSERT_FALSE(previews.isEmpty());
        // Only the last title counts. On a fast machine the older scan can finish during the wait
        // above, and landing before the change is correct.
        EXPECT_EQ(previews.last(), u"Newer"_qs) << previews.join(u", "_qs).toStdString();
        EXPECT_EQ(session->preview().title(), u"Newer"_qs);
        EXPECT_TRUE(session->newPages().isEmpty()) << "the older text's links stay out";
    }
}

// Nobody watching the preview, it is parsed when read, from the text then;
// one watched from then on signals only when the page it shows changes.
TEST(EditorState, APreviewNobodyWatchesIsParsedWhenRead)
{
    SessionRig rig;
    const auto session = rig.session(u"# A\n"_qs);
    session->setText(u"# B\n"_qs);
    EXPECT_EQ(session->title(), u"B"_qs);
    session->setText(u"# C\n"_qs);
    EXPECT_EQ(session->preview().title(), u"C"_qs);

    session->setText(u"# D\n"_qs);
    // Connecting the spy is what counts as watching. D has been set but not yet read, and it
    // becomes the page that later changes are compared with.
    QSignalSpy previews(session.get(), &EditorState::previewChanged);
    session->setText(u"# D\n"_qs);
    EXPECT_EQ(previews.count(), 0) << "the page is the one it was when the watching began";
    session->setText(u"# E\n"_qs);
    EXPECT_EQ(previews.count(), 1);
    EXPECT_EQ(session->preview().title(), u"E"_qs);
}

TEST(EditorState, NotesDraftsOnlyWhileShown)
{
    SessionRig rig;
    const auto session = rig.session(u"# A\n"_qs);
    // This text differs from the loaded one, so nothing but the missing setShown() can keep it out
    // of the store.
    session->setText(u"# Restored\n"_qs);
    EXPECT_FALSE(rig.drafts.draftFor(session->url())) << "a session not yet shown notes nothing";
    session->setShown(true);
    session->setText(u"# Typed\n"_qs);
    ASSERT_TRUE(rig.drafts.draftFor(session->url()));
    EXPECT_EQ(rig.drafts.draftFor(session->url())->text, u"# Typed\n"_qs);
    session->setText(u"# A\n"_qs);
    EXPECT_FALSE(rig.drafts.draftFor(session->url())) << "back to the text as loaded: no draft";

    // The address and the store are those of the session above, whose draft has just gone, so a
    // draft found from here on is the new page's own.
    const auto newPage = rig.session(u"# New\n"_qs, true);
    newPage->setShown(true);
    newPage->setText(u"# New\n"_qs);
    EXPECT_TRUE(rig.drafts.draftFor(newPage->url())) << "a new page keeps its draft, even unchanged";
}

TEST(EditorState, DraftingWithTheModel)
{
    // In order the new page's title, the title of the page linking to it and the passage around
    // the link, as the expected prompt below shows. The quotes in the title go into the prompt as
    // they are.
    const DraftContext context{u"Trip \"plan\""_qs, u"Holidays"_qs, u"We go on a trip."_qs};
    {
        SCOPED_TRACE("the platform's model is unavailable");
        SessionRig rig;
        const auto session = rig.session(u"# Trip\n\n"_qs, true);
        session->setDraftContext(context);
        EXPECT_FALSE(session->canDraft(unavailableLanguageModel()));
        // Calling draftPage() although canDraft() says no is allowed: the task ends and the text
        // stays untouched.
        ASSERT_TRUE(runTask(session->draftPage(unavailableLanguageModel())));
        EXPECT_FALSE(session->isDrafting());
        EXPECT_EQ(session->text(), u"# Trip\n\n"_qs);
    }
    {
        SCOPED_TRACE("the answer grows after the text");
        SessionRig rig;
        ScriptedModel model;
        model.snapshots = {u"First"_qs, u"First words."_qs};
        const auto session = rig.session(u"# Trip\n\n"_qs, true);
        EXPECT_FALSE(session->canDraft(model)) << "no context, no drafting";
        session->setDraftContext(context);
        QStringList seen;
        // Collects the text at each change. Two entries show that the second snapshot took the
        // place of the first behind the original text, rather than being added to it.
        QObject::connect(session.get(), &EditorState::textChanged, [&] { seen.append(session->text()); });
        ASSERT_TRUE(runTask(session->draftPage(model)));
        EXPECT_EQ(seen, (QStringList{u"# Trip\n\nFirst"_qs, u"# Trip\n\nFirst words."_qs}));
        EXPECT_FALSE(session->isDrafting());
        EXPECT_EQ(model.prompt,
            u"Write the body of a new page titled \"Trip \"plan\"\".\nIt is linked from the page \"Holidays\", in this passage:\n\nWe go on a trip."_qs);
        // Only the length in UTF-8 bytes is compared, so rewording the instructions usually means
        // changing this number too.
        EXPECT_EQ(model.instructions.toUtf8().size(), 231);
    }
    {
        SCOPED_TRACE("a failure puts the text back");
        SessionRig rig;
        ScriptedModel model;
        // "Half" is already in the text when the model fails, so the restored text below shows
        // that the partial answer was taken out again.
        model.snapshots = {u"Half"_qs};
        model.failure = "The model stopped.";
        const auto session = rig.session(u"# Trip\n\n"_qs, true);
        session->setDraftContext(context);
        ASSERT_TRUE(runTask(session->draftPage(model)));
        EXPECT_EQ(session->text(), u"# Trip\n\n"_qs);
        EXPECT_EQ(session->draftError(), u"The model stopped."_qs);
        EXPECT_FALSE(session->isDrafting());
    }
    {
        SCOPED_TRACE("what the user types meanwhile is never replaced");
        SessionRig rig;
        ScriptedModel model;
        model.snapshots = {u"One"_qs, u"One two"_qs, u"One two three"_qs};
        model.failure = "The model stopped.";
        const auto session = rig.session(u"# Trip\n\n"_qs, true);
        session->setDraftContext(context);
        // After the first snapshot the text reads "One", and the user adds " mine". From then on
        // neither the two later snapshots nor the restoring after a failure may touch it, but the
        // failure is still reported.
        model.between = [&](int index) {
            if (index == 0)
                session->setText(session->text() + u" mine"_qs);
        };
        ASSERT_TRUE(runTask(session->draftPage(model)));
        EXPECT_EQ(session->text(), u"# Trip\n\nOne mine"_qs);
        EXPECT_EQ(session->draftError(), u"The model stopped."_qs);
    }
}
