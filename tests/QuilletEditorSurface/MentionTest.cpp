// Mentions: the controller's operations and the model's search as tables,
// then an editor of a host that offers mentions, used with keys, clicks and
// the mention sheet as a user does.

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/EditorToolbar.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/MentionSheet.h"
#include "QuilletEditor/surface/RichEditorController.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "QStringPrinting.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using Mention = MarkdownEditorTypes::Mention;
using MentionSearch = MarkdownEditorTypes::MentionSearch;
using Status = MentionSearch::Status;

// A mention from the network, whose address is the handle placed under one fixed host. Leaving out
// `following` means that the follow state is not known, which the sheet treats differently from
// false: it then offers no follow button.
Mention person(const QString& handle, std::optional<QString> title = std::nullopt,
               std::optional<bool> following = std::nullopt)
{
    return Mention(handle, *URL::parse(u"http://x.example/"_qs + handle), std::nullopt, std::nullopt, std::move(title),
                   Mention::Origin::network, following);
}

// A mention from the web whose handle is the address itself. The address must be one that
// URL::parse accepts, as the result is dereferenced unchecked.
Mention blog(const QString& address)
{
    return Mention(address, *URL::parse(address), std::nullopt, std::nullopt, std::nullopt, Mention::Origin::web);
}

// One text block of a model, shown, with its controller: the operations
// run on a real text view, and the model turns their reports into its search.
class MentionOperations : public testing::Test {
public:
    // Builds a fresh model and view, so a table of cases can call it once for each text. The
    // binding finds the block by its id: the view reads its text from the model and hands edits
    // back through updateText(), and the model then reports the whole page to `published`. That
    // string is not cleared here, so it means something only after an edit of the current case.
    void show(const QString& markdown)
    {
        model = std::make_unique<EditorModel>(markdown, theme);
        const QUuid id = model->blocks().front().id();
        RichTextView::Binding binding{[this, id] { return model->textOfBlock(id); },
                                      [this, id](const QString& text) { model->updateText(text, id); }};
        view = std::make_unique<RichTextView>(std::move(binding), theme, model->controllerForBlock(id));
        view->resize(500, 200);
        view->show();
        model->onMarkdownChanged = [this](const QString& text) { published = text; };
    }
    RichEditorController& controller() const { return *view->controller(); }
    DecoratingTextView& text() const { return *view->textView(); }
    QString shown() const { return text().storage()->text().string(); }
    // The anchor goes to `at` and the caret to the far end of the selection. setCaret(4, 1)
    // therefore selects the character at index 4 and leaves the caret at 5; without a length
    // nothing is selected.
    void setCaret(qsizetype at, qsizetype length = 0)
    {
        QTextCursor cursor = text().textCursor();
        cursor.setPosition(int(at));
        cursor.setPosition(int(at + length), QTextCursor::KeepAnchor);
        text().setTextCursor(cursor);
    }
    qsizetype caret() const { return text().textCursor().position(); }
    // Nothing means that no search is open, while an empty string means that one is open with
    // nothing typed yet. The tests depend on the difference.
    std::optional<QString> query() const
    {
        return model->mentionSession() ? std::optional(model->mentionSession()->query) : std::nullopt;
    }

    EditorTheme theme{17, QColor(0, 102, 204), std::nullopt};
    // Declared before the view, which uses a controller obtained from the model and is therefore
    // destroyed first.
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<RichTextView> view;
    QString published;
};

// The text after the "@" decides whether the mention stays open, and with what query.
TEST_F(MentionOperations, TheTypedQueryKeepsOrClosesTheMention)
{
    const QString flag = u"🇫🇷"_qs;  // one character of four code units
    // The table shows a limit of 40 characters as a reader counts them. 40 flags are 160 code
    // units and still pass, while 41 plain letters close the mention. So do a leading space, two
    // spaces in a row and U+2028, the line separator.
    const struct {
        QString afterAt;
        std::optional<QString> query;
    } cases[] = {
        {u""_qs, u""_qs},
        {u"bo"_qs, u"bo"_qs},
        {u"ann lee"_qs, u"ann lee"_qs},  // names of several words
        {u"ann  lee"_qs, std::nullopt},   // two spaces in a row
        {u" ann"_qs, std::nullopt},       // a space first
        {u"ann\u2028lee"_qs, std::nullopt},
        {QString(40, u'a'), QString(40, u'a')},
        {QString(41, u'a'), std::nullopt},
        {flag.repeated(40), flag.repeated(40)},  // 40 characters as the user sees them
        {flag.repeated(41), std::nullopt},
    };
    for (const auto& c : cases) {
        const QString& afterAt = c.afterAt;
        show(u"Hi @"_qs + afterAt);
        // Index 3 is the "@" in "Hi @". With the caret put at the end of the text, the query is
        // everything between the two.
        controller().armMentionTrigger(3);
        setCaret(shown().size());
        // The text was set as Markdown and not typed, so the test asks for the update itself.
        controller().updateMentionQuery();
        EXPECT_EQ(query(), c.query) << afterAt.toStdString();
        // The controller's trigger and the model's search have to end together. A trigger left
        // behind would let later typing count as a query again.
        EXPECT_EQ(controller().mentionTriggerIndex().has_value(), c.query.has_value()) << afterAt.toStdString();
    }
}

TEST_F(MentionOperations, MovingSelectingOrDeletingTheAtClosesTheMention)
{
    // Each change starts from "Hi @bo" with the "@" at index 3. A caret at 3 stands in front of
    // it, and setCaret(4, 1) selects the "b".
    const struct {
        const char* name;
        std::function<void(MentionOperations&)> change;
    } cases[] = {
        {"caret before the @", [](MentionOperations& t) { t.setCaret(3); }},
        {"text selected", [](MentionOperations& t) { t.setCaret(4, 1); }},
        {"@ deleted", [](MentionOperations& t) {
             // With the caret at 4 the first Backspace takes the "@" and the second the space
             // before it, which leaves "Hibo" and the caret at 2.
             t.setCaret(4);
             QTest::keyClick(&t.text(), Qt::Key_Backspace);
             QTest::keyClick(&t.text(), Qt::Key_Backspace);
         }},
    };
    for (const auto& c : cases) {
        show(u"Hi @bo"_qs);
        controller().armMentionTrigger(3);
        setCaret(6);
        controller().updateMentionQuery();
        ASSERT_EQ(query(), u"bo"_qs);
        // Kept so that the search opened further down can be told apart from this one, even though
        // both belong to the same controller.
        const QUuid id = model->mentionSession()->id;
        c.change(*this);
        controller().updateMentionQuery();
        EXPECT_EQ(query(), std::nullopt) << c.name;
        EXPECT_FALSE(controller().mentionTriggerIndex()) << c.name;
        // A search ended stays ended; the next one is a new search.
        controller().armMentionTrigger(0);
        // Arming opens the search by itself, without a query update. It also takes the index as
        // given: the character at 0 is an "H", not an "@".
        ASSERT_TRUE(model->mentionSession());
        EXPECT_NE(model->mentionSession()->id, id) << c.name;
    }
}

TEST_F(MentionOperations, APickedMentionReplacesWhatWasTypedAndLeavesTheCaretAfterIt)
{
    // The columns are easiest to follow on the first case. "@bo" runs from 3 to 6 and is replaced
    // by "@bob", which ends at 7; the added space puts the caret at 8. The published page lacks
    // that space, so `shown` and `published` differ there on purpose.
    const struct {
        const char16_t* markdown;
        qsizetype caretAfterQuery;  // where the query ends
        const char16_t* handle;
        const char16_t* shown;
        // Where the caret stands afterwards, counted in the shown text. It is behind the space if
        // one follows the mention, whether added or already there, and directly behind the mention
        // before a closing mark: 7 in "Hi @bob.".
        qsizetype caret;
        const char16_t* published;
    } cases[] = {
        // At the end of the text: a space is added and the caret stands behind
        // it; the page does not keep it, as it ends the paragraph.
        {u"Hi @bo", 6, u"bob", u"Hi @bob ", 8, u"Hi [@bob](http://x.example/bob)"},
        // Before a full stop or another closing mark: no space.
        {u"Hi @bo.", 6, u"bob", u"Hi @bob.", 7, u"Hi [@bob](http://x.example/bob)."},
        {u"(@bo)", 4, u"bob", u"(@bob)", 5, u"([@bob](http://x.example/bob))"},
        // Before an existing space: the caret moves behind it.
        {u"Hi @bo there", 6, u"bob", u"Hi @bob there", 8, u"Hi [@bob](http://x.example/bob) there"},
        // Before a letter: one space between.
        {u"Hi @boxy", 6, u"bob", u"Hi @bob xy", 8, u"Hi [@bob](http://x.example/bob) xy"},
        // A handle that has its "@" keeps one.
        {u"Hi @an", 6, u"@ann", u"Hi @ann ", 8, u"Hi [@ann](http://x.example/@ann)"},
    };
    for (const auto& c : cases) {
        show(QString::fromUtf16(c.markdown));
        controller().armMentionTrigger(QString::fromUtf16(c.markdown).indexOf(u'@'));
        // Where the query ends is set by the caret, not by the end of the word. In "Hi @boxy" a
        // caret at 6 makes "bo" the query, and "xy" stays as text behind the mention.
        setCaret(c.caretAfterQuery);
        controller().updateMentionQuery();
        ASSERT_TRUE(query()) << QString::fromUtf16(c.markdown).toStdString();
        const QString handle = QString::fromUtf16(c.handle);
        controller().insertMention(
            Mention(handle, *URL::parse(u"http://x.example/"_qs + handle), std::nullopt, std::nullopt));
        EXPECT_EQ(shown(), QString::fromUtf16(c.shown)) << QString::fromUtf16(c.markdown).toStdString();
        EXPECT_EQ(caret(), c.caret) << QString::fromUtf16(c.markdown).toStdString();
        EXPECT_EQ(published, QString::fromUtf16(c.published)) << QString::fromUtf16(c.markdown).toStdString();
        EXPECT_EQ(query(), std::nullopt) << "the picker closes";
        // The inserted run is a mention, and plain text follows it.
        EXPECT_TRUE(controller().mentionAt(QString::fromUtf16(c.shown).indexOf(u'@')));
        // The format at the caret is the one the next typed character takes. A background left in
        // it would make that text look like part of the mention.
        EXPECT_FALSE(text().currentCharFormat().hasProperty(QTextFormat::BackgroundBrush)) << QString::fromUtf16(c.markdown).toStdString();
    }
}

TEST_F(MentionOperations, EditingAMentionReplacesItWhole)
{
    show(u"Ask [@bob](http://x.example/bob) now"_qs);
    // In the shown text "Ask @bob now" the mention covers 4 to 7, so index 6, inside the name, has
    // to give the whole range: location 4, length 4.
    const std::optional<CharacterRange> mention = controller().mentionAt(6);
    ASSERT_EQ(mention, (CharacterRange{4, 4}));
    // Opens a search on a mention that already exists. The range is remembered as the piece to
    // replace, in place of a typed "@" and the query behind it.
    controller().beginMentionEdit(*mention);
    EXPECT_EQ(query(), u"bob"_qs) << "the handle without its @";
    EXPECT_EQ(controller().mentionEditRange(), mention);
    controller().insertMention(person(u"ann"_qs));
    EXPECT_EQ(published, u"Ask [@ann](http://x.example/ann) now"_qs);
    // "@ann" ends at 8, and the caret passes the space that was already there, as it does after a
    // typed mention.
    EXPECT_EQ(caret(), 9);
}

TEST_F(MentionOperations, AnAtOpensAMentionOnlyAtTheStartOrAfterWhiteSpace)
{
    // The index is where an "@" would go, and the character in front of it decides. Index 2 in "a
    // b" follows a space, index 4 in "mail" follows the "l", and index 0 has nothing in front.
    const struct {
        const char16_t* text;
        qsizetype index;
        bool opens;
    } cases[] = {
        {u"", 0, true},       {u"a b", 2, true},   {u"mail", 4, false},  // as in an e-mail address
        {u"a\tb", 2, true},   {u"(x", 1, false},  {u"🙂", 2, false},     // half of a pair before it
    };
    for (const auto& c : cases) {
        show(QString::fromUtf16(c.text));
        EXPECT_EQ(controller().canStartMention(c.index), c.opens) << QString::fromUtf16(c.text).toStdString() << " at " << c.index;
    }
}

TEST_F(MentionOperations, ADeletionGrowsToTheWholeMentionsItTouches)
{
    // "a @bob@ann c": two mentions side by side are two pieces.
    show(u"a [@bob](http://x.example/bob)[@ann](http://x.example/ann) c"_qs);
    // The positions used below: "a" and a space at 0 and 1, "@bob" from 2 to 5, "@ann" from 6 to
    // 9, then a space at 10 and "c" at 11.
    ASSERT_EQ(shown(), u"a @bob@ann c"_qs);
    // Ranges are location and length. One character at 5 grows to {2, 4}, and two characters from
    // 5 touch both mentions and grow to {2, 8}. A range of 9 from 10 is cut to the two characters
    // left in the text.
    const struct {
        CharacterRange range;
        CharacterRange grown;
        bool touched;
    } cases[] = {
        {{5, 1}, {2, 4}, true},   // the last character of the first
        {{6, 1}, {6, 4}, true},   // the "@" of the second
        {{5, 2}, {2, 8}, true},   // across both
        {{2, 4}, {2, 4}, true},   // exactly one: unchanged
        {{0, 2}, {0, 2}, false},  // plain text
        {{11, 0}, {11, 0}, false},
        {{10, 9}, {10, 2}, false},  // clipped to the text
    };
    for (const auto& c : cases) {
        // This works out the range and deletes nothing, which is why all the cases can share one
        // text.
        const RichEditorController::MentionDeletion deletion = controller().mentionDeletionRange(c.range);
        EXPECT_EQ(deletion.range, c.grown) << c.range.location << "+" << c.range.length;
        // The flag tells of contact, not of growth: it is also true for a range that is exactly
        // one mention and so comes back unchanged.
        EXPECT_EQ(deletion.touchedMention, c.touched) << c.range.location << "+" << c.range.length;
    }
}

TEST_F(MentionOperations, OnlyTheControllerThatOpenedASearchEndsIt)
{
    show(u"One\n\ntwo"_qs);
    RichEditorController& opener = controller();
    // The id is a new one that belongs to no block of the page. What matters is a second
    // controller that reports to the same model.
    RichEditorController* other = model->controllerForBlock(QUuid::createUuid());
    opener.armMentionTrigger(0);
    ASSERT_TRUE(model->mentionSession());
    const QUuid id = model->mentionSession()->id;
    // The steps build on each other: each one starts from the search that the step before left, so
    // their order matters.
    const struct {
        const char* name;
        std::function<void()> report;
        // The range {0, 3} covers "One", which has no "@" to drop, so the whole word becomes the
        // query. It stays so through the second step, since the report of the other controller
        // must change nothing.
        std::optional<QString> query;
        bool sameSearch;
    } steps[] = {
        {"a new query keeps the search", [&] { opener.beginMentionEdit({0, 3}); }, u"One"_qs, true},
        {"another controller's end is ignored", [&] { other->onMentionQueryChanged(std::nullopt); }, u"One"_qs, true},
        {"the opener's end closes it", [&] { opener.cancelMention(); }, std::nullopt, false},
    };
    for (const auto& step : steps) {
        step.report();
        EXPECT_EQ(query(), step.query) << step.name;
        // After the last step there is no session left whose id could be read.
        if (step.sameSearch) {
            EXPECT_EQ(model->mentionSession()->id, id) << step.name;
        }
    }
    // Set up after the search has ended, so it counts just the signals of the second, needless
    // cancel.
    QSignalSpy changes(model.get(), &EditorModel::mentionSessionChanged);
    opener.cancelMention();
    EXPECT_EQ(changes.count(), 0) << "nothing to end: nothing reported";
}

TEST(MentionMarkdown, AMentionKeepsItsFormThroughTheEditor)
{
    // The three forms put mentions in a paragraph, a list item and a quotation. The name "b_c"
    // also checks that an underscore inside a word comes back without a backslash.
    for (const QString& markdown : {u"Hi [@bob](http://x.example/bob)."_qs,
                                    u"- [@ann](https://a.example/ann) and [@b_c](http://x.example/b_c)"_qs,
                                    u"> [@bob](http://x.example/bob)"_qs}) {
        // Checked at two levels: the conversion to blocks and back, and the normalised form that
        // the editor gives for a page.
        EXPECT_EQ(EditorBlock::canonicalMarkdown(markdown), markdown);
        EXPECT_EQ(MarkdownEditor::normalizedMarkdown(markdown), markdown);
    }
}

// The sheet's own rules, without a host ------------------------------------------

TEST(MentionSheetRules, TheTypedTextIsANameOrAnAddress)
{
    const struct {
        const char16_t* text;
        bool address;
        std::optional<QString> host;
        std::optional<QString> label;
    } cases[] = {
        {u"example.com", true, u"example.com"_qs, u"example.com"_qs},
        {u"https://www.Blog.example/posts/", true, u"blog.example"_qs, u"blog.example/posts"_qs},
        {u"http://a-b.example//", true, u"a-b.example"_qs, u"a-b.example"_qs},
        {u"WWW.EXAMPLE.ORG/a/b", true, u"example.org"_qs, u"example.org/a/b"_qs},
        {u"ann", false, u"ann"_qs, u"ann"_qs},  // a name, though it would read as a host
        {u"@ann", false, u"ann"_qs, u"ann"_qs},  // read as an empty user name at host "ann"
        {u"ann lee.example", false, std::nullopt, std::nullopt},
        {u"exa_mple.com", false, u"exa_mple.com"_qs, u"exa_mple.com"_qs},
        {u"httpbin.example", true, std::nullopt, std::nullopt},  // read without a scheme: no host
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(MentionSheet::isBlogAddress(text), c.address) << QString::fromUtf16(c.text).toStdString();
        // A host is given for plain names as well: "ann" yields "ann". A value here does not make
        // the text an address; isBlogAddress() is what decides that.
        EXPECT_EQ(MentionSheet::blogHost(text), c.host) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(MentionSheet::linkLabel(text), c.label) << QString::fromUtf16(c.text).toStdString();
    }
    // Spaces and tabs go from both ends, while the one between the two words stays, as it is part
    // of the name.
    EXPECT_EQ(MentionSheet::trimmedQuery(u" \tann lee \t"_qs), u"ann lee"_qs);
}

TEST(MentionSheetRules, ThePhaseFollowsTheTextAndTheLastAnswer)
{
    // An answer is a list of mentions and, if an address was looked up, the outcome for its host.
    // Here there is no outcome, as for a plain name.
    const MentionSearch people{{person(u"bob"_qs)}, std::nullopt};
    const MentionSearch nobody{{}, std::nullopt};
    const MentionSearch foundBlog{{blog(u"https://blog.example/"_qs)}, MentionSearch::Lookup{u"blog.example"_qs, Status::found}};
    // The lookup reports success, but the list holds a person and nothing on that host, so there
    // is no blog to put on a card.
    const MentionSearch foundNoMatch{{person(u"bob"_qs)}, MentionSearch::Lookup{u"other.example"_qs, Status::found}};
    const MentionSearch noFeed{{}, MentionSearch::Lookup{u"blog.example"_qs, Status::noFeed}};
    using Phase = MentionSheet::Phase;
    // The phase comes from the text now in the field, the last answer and the text that answer was
    // for. A blank field gives the intro even with results at hand.
    const struct {
        const char* name;
        QString query;
        std::optional<MentionSearch> answer;
        // The text that `answer` belongs to. For a name, the old results stay while typing goes
        // on, from "bo" to "bob". For an address the host decides: "blog.example/a" keeps the card
        // found for "blog.example", but "other.example" goes back to looking.
        std::optional<QString> answered;
        Phase phase;
    } cases[] = {
        {"nothing typed", u"  "_qs, people, u"  "_qs, Phase::intro},
        {"a name before any answer", u"bo"_qs, std::nullopt, std::nullopt, Phase::results},
        {"an address before any answer", u"blog.example"_qs, std::nullopt, std::nullopt, Phase::looking},
        {"a name answered", u"bo"_qs, people, u"bo"_qs, Phase::results},
        {"a name still typed keeps the results", u"bob"_qs, people, u"bo"_qs, Phase::results},
        {"nobody found", u"zed"_qs, nobody, u"zed"_qs, Phase::empty},
        {"an address found", u"blog.example"_qs, foundBlog, u"blog.example"_qs, Phase::found},
        {"its path typed on: same host", u"blog.example/a"_qs, foundBlog, u"blog.example"_qs, Phase::found},
        {"another host typed", u"other.example"_qs, foundBlog, u"blog.example"_qs, Phase::looking},
        {"found, but no result on the host", u"other.example"_qs, foundNoMatch, u"other.example"_qs, Phase::results},
        {"no feed", u"blog.example"_qs, noFeed, u"blog.example"_qs, Phase::empty},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MentionSheet::phaseFor(c.query, c.answer, c.answered), c.phase) << c.name;
}

TEST(MentionSheetRules, AFoundBlogIsTheLastResultOnTheLookedUpHost)
{
    const Mention first = blog(u"https://www.blog.example/a"_qs);
    const Mention second = blog(u"https://blog.example/b"_qs);
    MentionSearch answer{{first, person(u"bob"_qs), second}, MentionSearch::Lookup{u"blog.example"_qs, Status::found}};
    EXPECT_EQ(MentionSheet::foundBlog(answer), second);
    // The results stay the same and just the status changes, so it is the status alone that rules
    // the card out.
    for (Status status : {Status::known, Status::noFeed, Status::unreachable, Status::rateLimited}) {
        answer.lookup->status = status;
        EXPECT_EQ(MentionSheet::foundBlog(answer), std::nullopt) << int(status);
    }
}

// A host of the tests' own: answers each lookup when the test says so.
struct MentionHost {
    // A QPromise cannot be copied. The shared pointer lets the list and a test's own copy of the
    // entry refer to the same promise, so an older lookup can still be answered after newer ones.
    struct Lookup {
        QString query;
        std::shared_ptr<QPromise<MentionSearch>> promise;
    };
    // In the order of asking: the last entry is the lookup that answer() completes.
    QList<Lookup> lookups;
    QList<std::pair<Mention, bool>> follows;
    std::shared_ptr<QPromise<std::optional<bool>>> followPromise;

    // The returned function keeps a pointer to this host, so the host has to outlive the sheet or
    // editor that calls it. The fixtures declare it first for that reason.
    MentionSheet::Search search()
    {
        return [this](const QString& query) {
            auto promise = std::make_shared<QPromise<MentionSearch>>();
            // Started before its future is handed out, so the caller sees a lookup that is running
            // and stays open until the test finishes it.
            promise->start();
            lookups.append({query, promise});
            return promise->future();
        };
    }
    // Records what was asked and leaves the answer open. A single promise is kept, so a test has
    // to finish one follow before it clicks for the next.
    MentionSheet::Follow follow()
    {
        return [this](const Mention& mention, bool wanted) {
            follows.append({mention, wanted});
            followPromise = std::make_shared<QPromise<std::optional<bool>>>();
            followPromise->start();
            return followPromise->future();
        };
    }
    // Looks at the newest lookup alone. Typing "bob" key by key may ask for shorter texts first,
    // and the wait goes on until the full one has been asked for.
    bool waitForLookup(const QString& query)
    {
        return test::waitUntil([&] { return !lookups.isEmpty() && lookups.back().query == query; });
    }
    // Needs at least one lookup in the list, so tests call waitForLookup() first. The result goes
    // in before finish(), as a finished promise takes no more results.
    void answer(const MentionSearch& search)
    {
        lookups.back().promise->addResult(search);
        lookups.back().promise->finish();
    }
};

// Skips widgets hidden below `root`, so a button in a part of the sheet that is not shown does not
// count. Whether `root` itself is on the screen makes no difference to isVisibleTo().
template <typename Widget>
QList<Widget*> named(QWidget* root, const QString& name)
{
    QList<Widget*> found;
    for (Widget* widget : root->findChildren<Widget*>(name))
        if (widget->isVisibleTo(root))
            found.append(widget);
    return found;
}

// Keeps the order in which findChildren() meets the labels, which the tests use to compare the
// places of headings and rows. Empty labels are left out.
QStringList labelTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

class MentionSheetUse : public testing::Test {
protected:
    // Without `withFollow` the sheet gets an empty function, as from a host that cannot follow
    // anyone. Opening again replaces the sheet, but `picked` and `announced` go on collecting.
    void open(const QString& query, bool withFollow = true,
              std::optional<MarkdownEditorTypes::MentionNetwork> network = std::nullopt)
    {
        sheet = std::make_unique<MentionSheet>(query, std::nullopt, std::move(network), host.search(),
                                               withFollow ? host.follow() : MentionSheet::Follow(),
                                               [this](const Mention& mention) { picked.append(mention); });
        QObject::connect(sheet.get(), &MentionSheet::announced, [this](const QString& text) { announced.append(text); });
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }
    // Types into the search field as a user does, and waits for its lookup.
    bool type(const QString& text)
    {
        sheet->searchField()->setFocus();
        // With everything selected, the first key replaces the old text, so the field ends up with
        // `text` alone.
        sheet->searchField()->selectAll();
        QTest::keyClicks(sheet->searchField(), text);
        // The sheet asks the host with the query trimmed, so the wait has to look for that form
        // and not for the keys as typed.
        const bool looked = host.waitForLookup(MentionSheet::trimmedQuery(text));
        // Waiting just gives false in the end. The texts of the field, the sheet and the last
        // lookup show at which of the three the typing got stuck.
        if (!looked)
            ADD_FAILURE() << sheet->searchField()->text().toStdString() << " / " << sheet->query().toStdString() << " / "
                          << (host.lookups.isEmpty() ? std::string() : host.lookups.back().query.toStdString());
        return looked;
    }
    // The answer reaches the sheet through the event loop, so this waits for it. All three
    // conditions are needed: an earlier answer may still be shown, in the same phase, while the
    // new one is awaited.
    bool answered(MentionSheet::Phase phase, const MentionSearch& search)
    {
        host.answer(search);
        return test::waitUntil(
            [&] { return sheet->answer() && !sheet->isAwaitingAnswer() && sheet->phase() == phase; });
    }

    // Declared before the sheet, whose search and follow functions point back to it.
    MentionHost host;
    std::unique_ptr<MentionSheet> sheet;
    QList<Mention> picked;
    QStringList announced;
};

TEST_F(MentionSheetUse, AnEmptyQueryIsLookedUpAtOnceAndItsAnswerSuggested)
{
    open(QString(), true, MarkdownEditorTypes::MentionNetwork{u"Circle"_qs, QIcon(), QColor()});
    ASSERT_TRUE(host.waitForLookup(QString()));
    // The phase stays the intro before and after the answer. With nothing typed the results are
    // suggestions, not matches.
    EXPECT_EQ(sheet->phase(), MentionSheet::Phase::intro);
    EXPECT_TRUE(sheet->searchField()->hasFocus());
    ASSERT_TRUE(answered(MentionSheet::Phase::intro, {{person(u"bob"_qs), blog(u"https://blog.example/"_qs)}, {}}));
    const QStringList texts = labelTexts(sheet->content());
    EXPECT_TRUE(texts.contains(u"A blog on Circle"_qs));
    EXPECT_TRUE(texts.contains(u"RECENTLY ACTIVE ON CIRCLE"_qs));
    EXPECT_EQ(named<QPushButton>(sheet->content(), u"pick"_qs).size(), 2) << "people and web results mixed";
    // Two mentions, one announcement for both: people and web results are counted together.
    EXPECT_EQ(announced, QStringList{u"2 results"_qs});
}

TEST_F(MentionSheetUse, ResultsAreListedPeopleFirstAndPickedByARow)
{
    open(u"bo"_qs, true, MarkdownEditorTypes::MentionNetwork{u"Circle"_qs, QIcon(), QColor()});
    ASSERT_TRUE(host.waitForLookup(u"bo"_qs));
    EXPECT_EQ(sheet->phase(), MentionSheet::Phase::results);
    const Mention web = blog(u"https://bo.example/"_qs);
    const Mention bob = person(u"bob"_qs, u"Bob Ray"_qs);
    // The host puts the web result first on purpose, so the order seen below has to be the sheet's
    // own.
    ASSERT_TRUE(answered(MentionSheet::Phase::results, {{web, bob}, {}}));
    const QStringList texts = labelTexts(sheet->content());
    EXPECT_LT(texts.indexOf(u"ON CIRCLE"_qs), texts.indexOf(u"Bob Ray"_qs));
    EXPECT_LT(texts.indexOf(u"@bob"_qs), texts.indexOf(u"FROM THE WEB"_qs)) << "a titled person's second line";
    EXPECT_LT(texts.indexOf(u"FROM THE WEB"_qs), texts.indexOf(u"bo.example"_qs));
    QList<QPushButton*> rows = named<QPushButton>(sheet->content(), u"pick"_qs);
    ASSERT_EQ(rows.size(), 2);
    // The first row is the person, although that mention came second in the answer, so the pick
    // also proves that rows and mentions stay matched.
    QTest::mouseClick(rows.front(), Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.front(), bob);
    EXPECT_TRUE(sheet->isVisible()) << "the editor closes the sheet, not the pick";

    // A name typed on keeps the results shown until its own answer comes.
    ASSERT_TRUE(type(u"bob"_qs));
    EXPECT_EQ(sheet->phase(), MentionSheet::Phase::results);
    ASSERT_TRUE(answered(MentionSheet::Phase::results, {{web, bob}, {}}));
    // The count is still that of the first answer, although a second one with the same two
    // mentions has come in.
    EXPECT_EQ(announced.size(), 1) << "the same results are not announced again";
}

TEST_F(MentionSheetUse, EachStatusOfAnAddressLookupHasItsMessage)
{
    // None of these answers carries a result. That is why even `found` and `known` end in the
    // empty phase, with the text as typed in the message.
    const struct {
        Status status;
        const char16_t* title;
        bool offersLink;
    } cases[] = {
        {Status::found, u"No one called “www.blog.example/notes/”", false},
        {Status::known, u"No one called “www.blog.example/notes/”", false},
        {Status::noFeed, u"No blog at blog.example", true},
        {Status::unreachable, u"Couldn't reach blog.example", false},
        {Status::rateLimited, u"Too many lookups for now", false},
    };
    for (const auto& c : cases) {
        // Each round asks for the same text. With the last round's lookup still listed, the wait
        // below would end before the new sheet had asked.
        host.lookups.clear();
        open(u"www.blog.example/notes/"_qs, false);
        ASSERT_TRUE(host.waitForLookup(u"www.blog.example/notes/"_qs));
        EXPECT_EQ(sheet->phase(), MentionSheet::Phase::looking);
        EXPECT_TRUE(labelTexts(sheet->content()).contains(u"Looking for a blog at blog.example…"_qs));
        ASSERT_TRUE(answered(MentionSheet::Phase::empty, {{}, MentionSearch::Lookup{u"blog.example"_qs, c.status}}));
        EXPECT_TRUE(labelTexts(sheet->content()).contains(QString::fromUtf16(c.title))) << labelTexts(sheet->content()).join(u'|').toStdString();
        const QList<QPushButton*> link = named<QPushButton>(sheet->content(), u"mentionAsLink"_qs);
        // A link is offered just where the lookup found no feed. An unreachable host or too many
        // lookups says nothing about whether there is a blog.
        ASSERT_EQ(link.size(), c.offersLink ? 1 : 0) << QString::fromUtf16(c.title).toStdString();
        if (c.offersLink) {
            EXPECT_EQ(link.front()->text(), u"Mention blog.example/notes as a link"_qs);
            QTest::mouseClick(link.front(), Qt::LeftButton);
            // Picks add up over the rounds, and one of them offers the link, so a size of 1 is
            // right for the whole loop.
            ASSERT_EQ(picked.size(), 1);
            EXPECT_EQ(picked.front().handle, u"blog.example/notes"_qs);
            EXPECT_EQ(picked.front().url.toString(), u"https://blog.example/notes/"_qs);
            EXPECT_EQ(picked.front().origin, Mention::Origin::web);
        }
    }
    EXPECT_TRUE(announced.contains(u"No one found"_qs));
}

TEST_F(MentionSheetUse, AFoundBlogIsShownOnItsCardAndMentioned)
{
    open(u"blog.example"_qs, false, MarkdownEditorTypes::MentionNetwork{u"Circle"_qs, QIcon(), QColor()});
    ASSERT_TRUE(host.waitForLookup(u"blog.example"_qs));
    const Mention found = blog(u"https://blog.example/"_qs);
    // The lookup's outcome and a result on the same host are both needed for the card; either one
    // alone leads to another phase.
    ASSERT_TRUE(answered(MentionSheet::Phase::found, {{found}, MentionSearch::Lookup{u"blog.example"_qs, Status::found}}));
    const QStringList texts = labelTexts(sheet->content());
    EXPECT_TRUE(texts.contains(u"Its author may not be on Circle."_qs));
    EXPECT_TRUE(named<QToolButton>(sheet->content(), u"follow"_qs).isEmpty()) << "no follow without the host's follow";
    // The card has a button of its own named "mention", where the lists of results have rows named
    // "pick".
    QList<QPushButton*> mention = named<QPushButton>(sheet->content(), u"mention"_qs);
    ASSERT_EQ(mention.size(), 1);
    QTest::mouseClick(mention.front(), Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.front(), found);
}

TEST_F(MentionSheetUse, FollowingRecordsTheHostsAnswer)
{
    open(u"bo"_qs);
    ASSERT_TRUE(host.waitForLookup(u"bo"_qs));
    const Mention unknown = person(u"cy"_qs);  // no follow state: no button
    // The host's mention says "not followed" and is never sent again, so whatever the button shows
    // later comes from the answers to the clicks.
    ASSERT_TRUE(answered(MentionSheet::Phase::results, {{person(u"bob"_qs, std::nullopt, false), unknown}, {}}));
    // The steps run on one sheet. The first click asks to follow and gets yes. The second asks to
    // unfollow and gets no answer, so the state stays. The third asks the same and gets false,
    // which ends the following.
    const struct {
        std::optional<bool> answer;
        bool shownAfter;
    } steps[] = {
        {true, true},           // yes: followed, whatever the host's mention says
        {std::nullopt, true},   // nothing: as it was
        {false, false},         // no
    };
    for (const auto& step : steps) {
        QList<QToolButton*> buttons = named<QToolButton>(sheet->content(), u"follow"_qs);
        // One button for two people: the mention without a follow state has none.
        ASSERT_EQ(buttons.size(), 1);
        const bool shown = buttons.front()->accessibleName().startsWith(u"Following");
        QTest::mouseClick(buttons.front(), Qt::LeftButton);
        ASSERT_EQ(host.follows.back().second, !shown) << "asks for the opposite of what it showed";
        // Fetched again after the click, since the sheet may have built its rows anew and the old
        // pointer must not be used.
        buttons = named<QToolButton>(sheet->content(), u"follow"_qs);
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_FALSE(buttons.front()->isEnabled()) << "busy while the host answers";
        host.followPromise->addResult(step.answer);
        host.followPromise->finish();
        // The host's answer also comes through the event loop. The button being enabled again is
        // the sign that it has been taken in.
        ASSERT_TRUE(test::waitUntil([&] {
            const QList<QToolButton*> now = named<QToolButton>(sheet->content(), u"follow"_qs);
            return now.size() == 1 && now.front()->isEnabled();
        }));
        // The mention passed in says false, yet after the first step the answer is true: a
        // recorded answer outranks what the mention carries.
        EXPECT_EQ(sheet->followState(person(u"bob"_qs, std::nullopt, false)), step.shownAfter);
        EXPECT_EQ(named<QToolButton>(sheet->content(), u"follow"_qs).front()->accessibleName(),
                  step.shownAfter ? u"Following bob"_qs : u"Follow bob"_qs);
    }
}

TEST_F(MentionSheetUse, AnOlderAnswerIsDroppedAndCancelPicksNothing)
{
    open(u"bo"_qs);
    ASSERT_TRUE(host.waitForLookup(u"bo"_qs));
    // A copy of the entry, whose promise is shared, so the lookup for "bo" can still be answered
    // after typing has added newer ones.
    MentionHost::Lookup older = host.lookups.back();
    ASSERT_TRUE(type(u"zed"_qs));
    // Answered once "zed" has been asked for. If the sheet took it in, Bob would appear under a
    // text he does not match.
    older.promise->addResult(MentionSearch{{person(u"bob"_qs)}, {}});
    older.promise->finish();
    QApplication::processEvents();
    EXPECT_EQ(sheet->answer().has_value(), false) << "the answer to an older text";
    // Completes the newest lookup, the one for "zed", to show that dropping the old answer did not
    // block the right one.
    ASSERT_TRUE(answered(MentionSheet::Phase::empty, {{}, {}}));
    EXPECT_TRUE(labelTexts(sheet->content()).contains(u"No one called “zed”"_qs));
    QPushButton* cancel = nullptr;
    // The button is looked up by its text in the whole sheet, not just in content().
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == u"Cancel")
            cancel = button;
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(picked.isEmpty());
}

// An editor whose host offers mentions, used as a user does -----------------------

class MentionsInTheEditor : public testing::Test {
protected:
    void open(const QString& markdown)
    {
        MarkdownEditorConfiguration configuration;
        configuration.enabledFeatures = MarkdownFeatureSets::standard();
        // Mentions are not part of the standard set and have to be switched on, along with a
        // search from the host.
        configuration.enabledFeatures.insert(MarkdownFeature::mention);
        configuration.showsSourceToggle = true;
        configuration.onMentionSearch = host.search();
        editor = std::make_unique<MarkdownEditor>(markdown, configuration);
        QObject::connect(editor.get(), &MarkdownEditor::markdownChanged, [this](const QString& text) { written = text; });
        editor->resize(640, 480);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        // Keys go to the focused widget of the active window, so both are arranged before a test
        // starts typing.
        editor->activateWindow();
        text()->setFocus();
        QApplication::processEvents();
    }
    // Fetched on each call and not kept, because a page set anew may come with new views.
    DecoratingTextView* text() const { return editor->textViews().front()->textView(); }
    void caretAt(qsizetype at)
    {
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(int(at));
        text()->setTextCursor(cursor);
    }
    // Waits for a sheet that is there and visible. The pointer comes from the last look at the
    // editor, so it is null if no sheet was there.
    MentionSheet* openSheet() const
    {
        MentionSheet* sheet = nullptr;
        test::waitUntil([&] { return (sheet = editor->mentionSheet()) && sheet->isVisible(); });
        return sheet;
    }
    // Picks the first result that the host gives for `query`.
    void pickFromSheet(MentionSheet& sheet, const QString& query, const Mention& mention)
    {
        // The keys are added to what the field already holds. When a mention is edited, the field
        // starts with its name, and the test has to clear it first.
        QTest::keyClicks(sheet.searchField(), query);
        ASSERT_TRUE(host.waitForLookup(sheet.query()));
        host.answer({{mention}, {}});
        // The rows appear after the answer has passed through the event loop, and until then there
        // is no button to click.
        ASSERT_TRUE(test::waitUntil([&] { return !named<QPushButton>(sheet.content(), u"pick"_qs).isEmpty(); }));
        QTest::mouseClick(named<QPushButton>(sheet.content(), u"pick"_qs).front(), Qt::LeftButton);
    }
    // Both ends are checked: the sheet has gone from the editor and the model has no search left.
    // Either alone could leave the next "@" in a half-open state.
    bool sheetClosed() const
    {
        return test::waitUntil([&] { return !editor->mentionSheet() && !editor->model()->mentionSession(); });
    }
    // textCursor() gives a copy, so moving it leaves the real caret alone. The two pixels to the
    // right lead from the gap in front of the character onto the character itself.
    QPoint pointOf(qsizetype at) const
    {
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(int(at));
        return text()->cursorRect(cursor).center() + QPoint(2, 0);
    }

    // Declared before the editor, whose configuration holds a search function that points back to
    // it.
    MentionHost host;
    std::unique_ptr<MarkdownEditor> editor;
    QString written;
};

TEST_F(MentionsInTheEditor, TypingAnAtPickingAndDeletingTheMentionWhole)
{
    open(u"Hi"_qs);
    caretAt(2);
    // The space matters: directly after the "i" an "@" would be plain text.
    QTest::keyClicks(text(), u" @"_qs);
    MentionSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->query(), QString());
    ASSERT_TRUE(host.waitForLookup(QString()));
    pickFromSheet(*sheet, u"bo"_qs, person(u"bob"_qs));
    ASSERT_TRUE(sheetClosed());
    // The space after it stays in the editor; at the end of the paragraph
    // the page leaves it out.
    EXPECT_EQ(written, u"Hi [@bob](http://x.example/bob)"_qs);
    EXPECT_EQ(text()->toPlainText(), u"Hi @bob "_qs);

    // Typing goes on after the mention in plain text.
    text()->setFocus();
    QTest::keyClicks(text(), u"ok"_qs);
    // The space behind the mention was held back while it ended the paragraph. With "ok" after it,
    // the page has it too.
    EXPECT_EQ(written, u"Hi [@bob](http://x.example/bob) ok"_qs);
    // Backspace just behind the mention takes all of it.
    caretAt(7);
    // In "Hi @bob ok" the caret at 7 stands right behind the mention, which covers 3 to 6. All
    // four characters go, and the spaces on both sides stay, hence two in a row.
    QTest::keyClick(text(), Qt::Key_Backspace);
    EXPECT_EQ(written, u"Hi  ok"_qs);
    // Forward delete into one does too.
    editor->setMarkdown(u"Hi [@bob](http://x.example/bob)!"_qs);
    caretAt(3);
    // The caret stands at 3, in front of the "@", so this deletion reaches the mention from the
    // other side.
    QTest::keyClick(text(), Qt::Key_Delete);
    EXPECT_EQ(written, u"Hi !"_qs);
}

TEST_F(MentionsInTheEditor, AnAtAfterALetterIsText)
{
    open(u"mail"_qs);
    caretAt(4);
    QTest::keyClicks(text(), u"@x.example"_qs);
    // Gives a sheet the chance to open before the test says that there is none.
    QApplication::processEvents();
    EXPECT_FALSE(editor->mentionSheet());
    // An "@" typed as plain text after a letter is written with a backslash, so that it reads as
    // text in the Markdown.
    EXPECT_EQ(written, u"mail\\@x.example"_qs);
}

TEST_F(MentionsInTheEditor, AClickOnAMentionEditsIt)
{
    open(u"Ask [@bob](http://x.example/bob) now"_qs);
    caretAt(0);
    // In "Ask @bob now" index 7 is the last letter of the name, so the click lands inside the
    // mention, far from the caret at 0.
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, pointOf(7));
    MentionSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->query(), u"bob"_qs);
    EXPECT_EQ(text()->textCursor().position(), 0) << "the caret stays";
    // The field holds "bob" at this point. Without clearing it, the keys below would make "boban".
    sheet->searchField()->clear();
    pickFromSheet(*sheet, u"an"_qs, person(u"ann"_qs));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(written, u"Ask [@ann](http://x.example/ann) now"_qs);
}

TEST_F(MentionsInTheEditor, ShortcutAndToolbarOpenAMentionAtTheCaret)
{
    open(u"Hello there"_qs);
    caretAt(5);
    QTest::keyClick(text(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    MentionSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // The shortcut opens a mention right behind the "o" of "Hello", where a typed "@" would be
    // plain text: the rule about white space in front does not apply to it.
    EXPECT_EQ(editor->model()->currentController()->mentionTriggerIndex(), 5);
    sheet->reject();
    ASSERT_TRUE(sheetClosed()) << "a dismissed sheet ends the mention";
    EXPECT_FALSE(editor->model()->currentController()->mentionTriggerIndex());

    QToolButton* button = editor->toolbar()->button(u"Insert mention"_qs);
    ASSERT_TRUE(button);
    // 11 is the end of "Hello there", which also shows that the dismissed mention has left nothing
    // behind in the text.
    caretAt(11);
    QTest::mouseClick(button, Qt::LeftButton);
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->query(), QString());
    pickFromSheet(*sheet, u"bo"_qs, person(u"bob"_qs));
    ASSERT_TRUE(sheetClosed());
    // The toolbar puts the mention directly behind the letter, with no space added in front of it.
    EXPECT_EQ(written, u"Hello there[@bob](http://x.example/bob)"_qs);
}

TEST_F(MentionsInTheEditor, SwitchingToSourceEndsAnOpenMention)
{
    open(u"Hi"_qs);
    caretAt(2);
    QTest::keyClicks(text(), u" @"_qs);
    ASSERT_TRUE(openSheet());
    // The sheet belongs to a place in the rich text, which is no longer shown in source mode, so
    // both the sheet and the search have to go.
    editor->toggleMode();
    EXPECT_TRUE(sheetClosed());
    EXPECT_EQ(editor->mode(), MarkdownEditor::Mode::source);
}

TEST(MentionsOff, WithoutTheFeatureNothingOpensButAMentionStillDeletesWhole)
{
    MarkdownEditorConfiguration configuration;
    // The standard set as it is, without mentions and without a search function.
    configuration.enabledFeatures = MarkdownFeatureSets::standard();
    MarkdownEditor editor(u"Ask [@bob](http://x.example/bob)"_qs, configuration);
    QString written;
    QObject::connect(&editor, &MarkdownEditor::markdownChanged, [&](const QString& text) { written = text; });
    editor.resize(640, 300);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_FALSE(editor.toolbar()->button(u"Insert mention"_qs));
    DecoratingTextView* text = editor.textViews().front()->textView();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(text, u" @"_qs);
    // Lets anything that the shortcut or the "@" may have queued happen before the test looks for
    // a search.
    QApplication::processEvents();
    EXPECT_FALSE(editor.model()->mentionSession());
    QTextCursor cursor = text->textCursor();
    // The text is now "Ask @bob @", and 8 is the place right behind the mention. One Backspace
    // takes all of "@bob" and leaves the two spaces and the typed "@". Deleting a mention whole
    // does not depend on the feature being on.
    cursor.setPosition(8);
    text->setTextCursor(cursor);
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(written, u"Ask  @"_qs);
}

}  // namespace
