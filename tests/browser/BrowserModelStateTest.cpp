#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/browser/BrowserModel.h"
#include "markdown/MarkdownParser.h"
#include "tests/browser/BrowserFakes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Model = BrowserModel;

MarkdownDocument parsed(const QString& text)
{
    return MarkdownParser::parse(text, MarkdownParser::Macros::keep);
}

// A value of each property's type that differs from its initial value.
QHash<QString, QVariant> differentValues(const std::shared_ptr<EditorState>& editor)
{
    const URL other = address(u"https://a.test/other.md"_qs);
    const Model::HistoryEntry entry{other, u"Other"_qs, 3, std::nullopt};
    const TOCPlace place{
        std::make_shared<const TOCCollection>(u"Contents"_qs, std::vector<TOCCollection::Entry>{}, u"https://a.test/"_qs),
        1, std::nullopt};
    const SourceRequest source{QUuid::createUuid(), other, u"Other"_qs, u"# Other"_qs, u"text/markdown"_qs, 7, {}};
    const Model::Publication publication{other, other, u"Other"_qs, u"a"_qs, u"b"_qs, QDateTime::currentDateTimeUtc()};
    return {
        {u"url"_qs, QVariant::fromValue(other)},
        {u"addressText"_qs, QVariant::fromValue(u"typed"_qs)},
        {u"phase"_qs, QVariant::fromValue(Model::Phase::failed(u"HTTP 500"_qs))},
        {u"pullProgress"_qs, QVariant::fromValue(0.5)},
        {u"page"_qs, QVariant::fromValue(std::optional<LoadedPage>(LoadedPage{}))},
        {u"document"_qs, QVariant::fromValue(parsed(u"# Title"_qs))},
        {u"metadata"_qs, QVariant::fromValue(PageMetadata{})},
        {u"outline"_qs, QVariant::fromValue(QList<OutlineItem>{{2, u"Other"_qs, u"other"_qs}})},
        {u"parseTime"_qs, QVariant::fromValue(Model::Duration(5ms))},
        {u"loadTime"_qs, QVariant::fromValue(std::optional<Model::Duration>(5ms))},
        {u"loadStart"_qs, QVariant::fromValue(Model::Instant(7h))},
        {u"backStack"_qs, QVariant::fromValue(QList<Model::HistoryEntry>{entry})},
        {u"forwardStack"_qs, QVariant::fromValue(QList<Model::HistoryEntry>{entry})},
        {u"restoreOffset"_qs, QVariant::fromValue(std::optional<int>(0))},
        {u"trail"_qs, QVariant::fromValue(std::optional<Trail>(Trail{other, u"Index"_qs, {other}, std::nullopt, 0}))},
        {u"tocPlace"_qs, QVariant::fromValue(std::optional<TOCPlace>(place))},
        {u"currentSection"_qs, QVariant::fromValue(std::optional<QString>(u"intro"_qs))},
        {u"access"_qs, QVariant::fromValue(Model::EditAccess{Model::EditAccess::Kind::granted, u"ann"_qs})},
        {u"editor"_qs, QVariant::fromValue(Model::EditorHandle(editor))},
        {u"alert"_qs, QVariant::fromValue(std::optional<QString>(QString()))},
        {u"scrollAnchor"_qs, QVariant::fromValue(std::optional<QString>(u"intro"_qs))},
        {u"documentID"_qs, QVariant::fromValue(4)},
        {u"focusAddressRequest"_qs, QVariant::fromValue(1)},
        {u"signInRequest"_qs, QVariant::fromValue(1)},
        {u"isCreatingPage"_qs, QVariant::fromValue(true)},
        {u"hoveredLink"_qs, QVariant::fromValue(std::optional<URL>(other))},
        {u"showsDevTools"_qs, QVariant::fromValue(true)},
        {u"notice"_qs, QVariant::fromValue(std::optional<QString>(u"Saved"_qs))},
        {u"linkingWords"_qs, QVariant::fromValue(std::optional<QString>(u"words"_qs))},
        {u"pageSelection"_qs, QVariant::fromValue(Model::PageSelection{true, false})},
        {u"lastPublication"_qs, QVariant::fromValue(std::optional<Model::Publication>(publication))},
        {u"showsPublishedNotice"_qs, QVariant::fromValue(true)},
        {u"pendingPublicationChange"_qs,
            QVariant::fromValue(std::optional<Model::PublicationChange>(Model::PublicationChange::redo))},
        {u"isShowingVersions"_qs, QVariant::fromValue(true)},
        {u"keptVersionToShow"_qs, QVariant::fromValue(std::optional<SourceRequest>(source))},
        {u"sourceToShow"_qs, QVariant::fromValue(std::optional<SourceRequest>(source))},
        {u"prerendered"_qs, QVariant::fromValue(Model::PrerenderedHandle())},
        {u"pendingRestore"_qs, QVariant::fromValue(std::optional<int>(12))},
        {u"pendingStart"_qs, QVariant::fromValue(std::optional<URL>(other))},
        {u"pendingLeave"_qs, QVariant::fromValue(Model::Action([] {}))},
        {u"pendingEdit"_qs, QVariant::fromValue(std::optional<Model::PendingEdit>(Model::PendingEdit{other, {}}))},
        {u"isCheckingFeed"_qs, QVariant::fromValue(true)},
        {u"subscribeChoice"_qs, QVariant::fromValue(std::optional<PageFeed>(PageFeed{}))},
        {u"feedToShare"_qs, QVariant::fromValue(std::optional<URL>(other))},
    };
}

// Properties whose values have no equality: every assignment notifies.
const QStringList& notifyingAlways()
{
    static const QStringList names{u"page"_qs, u"metadata"_qs, u"prerendered"_qs, u"pendingLeave"_qs};
    return names;
}

}  // namespace

TEST(BrowserModelState, EveryPropertySignalsOnceWhenAndOnlyWhenItChanges)
{
    BrowserRig rig;
    auto editor = testEditor();
    Model model(address(u"https://a.test/"_qs), Model::Defer::everything, rig.services());
    const QHash<QString, QVariant> values = differentValues(editor);
    const QMetaObject* meta = model.metaObject();
    int covered = 0;
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        const QString name = QString::fromLatin1(property.name());
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(property.hasNotifySignal());
        ASSERT_TRUE(values.contains(name)) << "no value to test with";
        ++covered;
        QSignalSpy spy(&model, property.notifySignal());
        const bool always = notifyingAlways().contains(name);

        ASSERT_TRUE(property.write(&model, property.read(&model)));
        EXPECT_EQ(spy.size(), always ? 1 : 0) << "the same value again";
        spy.clear();
        ASSERT_TRUE(property.write(&model, values.value(name)));
        EXPECT_EQ(spy.size(), 1) << "a different value";
        spy.clear();
        ASSERT_TRUE(property.write(&model, values.value(name)));
        EXPECT_EQ(spy.size(), always ? 1 : 0) << "the different value again";
    }
    EXPECT_EQ(covered, values.size());
}

TEST(BrowserModelState, AnEqualDocumentStillRefreshesTheMetadata)
{
    BrowserRig rig;
    Model model(address(u"https://a.test/"_qs), Model::Defer::everything, rig.services());
    model.setDocument(parsed(u"# Title\n\n## Part"_qs));
    EXPECT_EQ(model.outline(), (QList<OutlineItem>{{1, u"Title"_qs, u"title"_qs}, {2, u"Part"_qs, u"part"_qs}}));
    QSignalSpy documents(&model, &Model::documentChanged);
    QSignalSpy outlines(&model, &Model::outlineChanged);
    QSignalSpy metadata(&model, &Model::metadataChanged);
    model.setDocument(parsed(u"# Title\n\n## Part"_qs));
    EXPECT_EQ(documents.size(), 0);
    EXPECT_EQ(outlines.size(), 0);
    EXPECT_EQ(metadata.size(), 1);
}

TEST(BrowserModelState, NoticeClearsFourSecondsAfterItWasSet)
{
    BrowserRig rig;
    Model model(address(u"https://a.test/"_qs), Model::Defer::everything, rig.services());
    model.setNotice(u"Saved"_qs);
    rig.clock.advance(3s);
    model.setNotice(u"Saved"_qs);
    rig.clock.advance(1s);
    EXPECT_EQ(model.notice(), std::nullopt) << "the first timer clears it";

    model.setNotice(u"One"_qs);
    rig.clock.advance(2s);
    model.setNotice(u"Two"_qs);
    rig.clock.advance(2s);
    EXPECT_EQ(model.notice(), u"Two"_qs);
    rig.clock.advance(2s);
    EXPECT_EQ(model.notice(), std::nullopt);
}

TEST(BrowserModelState, EditorChangesRemoveDraftsAndUndoActions)
{
    BrowserRig rig;
    Model model(address(u"https://a.test/"_qs), Model::Defer::everything, rig.services());
    model.setHost(&rig.host);
    auto first = testEditor(address(u"https://a.test/one.md"_qs));
    auto second = testEditor(address(u"https://a.test/two.md"_qs));
    model.setEditor(first);
    EXPECT_TRUE(first->isShown());
    model.setEditor(second);
    EXPECT_TRUE(second->isShown());
    EXPECT_EQ(rig.editing.removedDrafts, QList<URL>{first->url()});
    EXPECT_EQ(rig.host.undoRemovals, 0);
    model.setEditor(nullptr);
    EXPECT_EQ(rig.editing.removedDrafts, (QList<URL>{first->url(), second->url()}));
    EXPECT_EQ(rig.host.undoRemovals, 1);
}

TEST(BrowserModelState, WindowTitle)
{
    struct Case {
        QString address;
        QString source;
        QString contentType;
        bool isCode;
        QString title;
    };
    const QList<Case> cases{
        {u"https://a.test/cat.png"_qs, u"---\ntitle: Named\n---\n"_qs, u"image/png"_qs, false, u"Named"_qs},
        {u"https://a.test/cat.png"_qs, QString(), u"image/png"_qs, false, u"cat.png"_qs},
        {u"https://a.test/tool.py"_qs, QString(), u"text/plain"_qs, true, u"tool.py"_qs},
        {u"https://A.TEST/page"_qs, QString(), u"text/markdown"_qs, false, u"a.test"_qs},
        {u"https://xn--bcher-kva.test/"_qs, QString(), u"text/markdown"_qs, false, u"bücher.test"_qs},
        {u"file:///tmp/notes/plan.md"_qs, QString(), u"text/markdown"_qs, false, u"plan.md"_qs},
        {u"about:home"_qs, QString(), u"text/markdown"_qs, false, u"Verrin"_qs},
        {u"about:blank"_qs, QString(), u"text/markdown"_qs, false, u"about:blank"_qs},
    };
    BrowserRig rig;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address.toStdString());
        Model model(address(test.address), Model::Defer::everything, rig.services());
        LoadedPage page;
        page.url = address(test.address);
        page.contentType = test.contentType;
        page.isCode = test.isCode;
        model.setPage(page);
        model.setDocument(parsed(test.source));
        EXPECT_EQ(model.windowTitle(), test.title);
    }
}

TEST(BrowserModelState, HomePageSetting)
{
    struct Case {
        QJsonValue setting;
        QString home;
    };
    const QList<Case> cases{
        {QJsonValue(), u"about:home"_qs},
        {QJsonValue(u"https://a.test/start.md"_qs), u"https://a.test/start.md"_qs},
        {QJsonValue(u"file:///home/ann/start.md"_qs), u"file:///home/ann/start.md"_qs},
        {QJsonValue(u"ftp://a.test/"_qs), u"about:home"_qs},
        {QJsonValue(u"not an address"_qs), u"about:home"_qs},
        {QJsonValue(12), u"about:home"_qs},
    };
    BrowserRig rig;
    for (const Case& test : cases) {
        rig.settings->setValue(u"homePage"_qs, test.setting);
        EXPECT_EQ(Model::homeURL(*rig.settings), address(test.home)) << test.home.toStdString();
    }
    rig.settings->setValue(u"homePage"_qs, u"https://a.test/start.md"_qs);
    Model model(address(u"about:home"_qs), Model::Defer::everything, rig.services());
    EXPECT_FALSE(model.isHome());
    EXPECT_TRUE(model.isBlankHome());
}

TEST(BrowserModelState, DeferredStartShowsTheAddressAndLoadsNothing)
{
    BrowserRig rig;
    const URL first = address(u"https://a.test/first.md"_qs);
    Model model(first, Model::Defer::webAddresses, rig.services());
    EXPECT_EQ(model.url(), first);
    EXPECT_EQ(model.addressText(), u"https://a.test/first.md"_qs);
    EXPECT_EQ(model.phase(), Model::Phase::loading());
    EXPECT_EQ(model.pendingStart(), first);
    EXPECT_FALSE(model.isLoadPending());

    Model home(rig.services().webHomeURL, Model::Defer::webAddresses, rig.services());
    EXPECT_EQ(home.url(), aboutHomeURL());
    EXPECT_EQ(home.addressText(), QString());
}

TEST(BrowserModelState, StartLoadsTheRestoredOrTheWaitingAddress)
{
    BrowserRig rig;
    const URL first = address(u"https://a.test/first.md"_qs);
    struct Case {
        std::optional<QString> restored;
        QString loaded;
    };
    const QList<Case> cases{
        {std::nullopt, u"https://a.test/first.md"_qs},
        {u"https://a.test/first.md"_qs, u"https://a.test/first.md"_qs},
        {u"https://a.test/restored.md"_qs, u"https://a.test/restored.md"_qs},
        {u"mailto:ann@a.test"_qs, u"https://a.test/first.md"_qs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.loaded.toStdString());
        Model model(first, Model::Defer::webAddresses, rig.services());
        model.start(test.restored ? std::optional<URL>(address(*test.restored)) : std::nullopt);
        EXPECT_EQ(model.pendingStart(), std::nullopt);
        EXPECT_TRUE(model.isLoadPending());
        rig.clock.advance(Model::clickHold);
        EXPECT_EQ(model.url(), address(test.loaded));
    }
}

TEST(BrowserModelValues, HistoryJSON)
{
    const Trail trail{address(u"https://a.test/"_qs), u"Index"_qs,
        {address(u"https://a.test/one.md"_qs), address(u"https://a.test/two.md"_qs)}, QStringList{u"One"_qs, u""_qs}, 1};
    const Model::History history{{{address(u"https://a.test/one.md"_qs), u"One"_qs, 12, trail}},
        {{address(u"about:home"_qs), u"Verrin"_qs, 0, std::nullopt}}};
    const QJsonObject json = history.toJSON();
    EXPECT_FALSE(json.value(u"forward").toArray().at(0).toObject().contains(u"trail"));
    EXPECT_EQ(Model::History::fromJSON(json), history);

    const auto entry = [](const char* text) {
        return Model::HistoryEntry::fromJSON(QJsonDocument::fromJson(text).object());
    };
    EXPECT_TRUE(entry(R"({"url":"https://a.test/","title":"A","offset":0,"trail":null})"));
    EXPECT_FALSE(entry(R"({"url":"https://a.test/","title":"A"})")) << "without an offset";
    EXPECT_FALSE(entry(R"({"url":"https://a.test/","title":"A","offset":"0"})"));
    EXPECT_FALSE(entry(R"({"url":"https://a.test/","title":"A","offset":0.5})"));
    const auto dropped = entry(
        R"({"url":"https://a.test/","title":"A","offset":0,"trail":{"from":"https://a.test/","title":"I","links":[],"index":0}})");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->trail, std::nullopt) << "a trail without links leads nowhere";
    EXPECT_FALSE(Model::History::fromJSON(QJsonDocument::fromJson(R"({"back":[]})").object()));
    EXPECT_FALSE(Model::History::fromJSON(QJsonDocument::fromJson(R"({"back":[{"url":1}],"forward":[]})").object()));
}

TEST(BrowserModelValues, PublicationJSON)
{
    const Model::Publication publication{address(u"https://a.test/page.md"_qs), address(u"https://a.test/page"_qs),
        u"Page"_qs, u"before"_qs, u"after"_qs, QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc())};
    const QJsonObject json = publication.toJSON();
    EXPECT_EQ(json.value(u"date").toDouble(), 86400.0);
    EXPECT_EQ(Model::Publication::fromJSON(json), publication);
    for (const char* key : {"url", "pageURL", "title", "previous", "published", "date"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromLatin1(key));
        EXPECT_FALSE(Model::Publication::fromJSON(missing)) << key;
    }
    QJsonObject huge = json;
    huge.insert(u"date"_qs, 1e300);
    EXPECT_FALSE(Model::Publication::fromJSON(huge));
}

TEST(TrailValue, NamesAndJSON)
{
    Trail trail{address(u"https://a.test/"_qs), u"Index"_qs,
        {address(u"https://a.test/posts/first.md"_qs), address(u"https://a.test/posts/second%20one.md"_qs),
            address(u"https://a.test/"_qs)},
        std::nullopt, 0};
    EXPECT_EQ(trail.name(0), u"first.md"_qs);
    EXPECT_EQ(trail.name(1), u"second one.md"_qs);
    EXPECT_EQ(trail.name(2), u"https://a.test/"_qs);
    trail.names = QStringList{u"First"_qs, QString()};
    EXPECT_EQ(trail.name(0), u"First"_qs);
    EXPECT_EQ(trail.name(1), u"second one.md"_qs) << "an empty name";
    EXPECT_EQ(trail.name(2), u"https://a.test/"_qs) << "beyond the names";

    EXPECT_EQ(Trail::fromJSON(trail.toJSON()), trail);
    QJsonObject json = trail.toJSON();
    json.insert(u"names"_qs, QJsonValue::Null);
    EXPECT_EQ(Trail::fromJSON(json)->names, std::nullopt);
    json.remove(u"names"_qs);
    EXPECT_EQ(Trail::fromJSON(json)->names, std::nullopt);
    for (const QJsonValue& index : {QJsonValue(), QJsonValue(3), QJsonValue(-1), QJsonValue(u"0"_qs)}) {
        QJsonObject bad = trail.toJSON();
        if (index.isUndefined())
            bad.remove(u"index"_qs);
        else
            bad.insert(u"index"_qs, index);
        EXPECT_FALSE(Trail::fromJSON(bad));
    }
}

TEST(AddressField, TextOfAnAddress)
{
    const QList<std::pair<QString, QString>> cases{
        {u"about:home"_qs, QString()},
        {u"about:blank"_qs, u"about:blank"_qs},
        {u"about:themes/Green%20Phosphor"_qs, u"about:themes/Green Phosphor"_qs},
        {u"about:x%FF"_qs, u"about:x%FF"_qs},
        {u"https://a.test/p?q=1#f"_qs, u"https://a.test/p?q=1#f"_qs},
        {u"file:///tmp/a%20b.md"_qs, u"file:///tmp/a%20b.md"_qs},
        // User information never shows: it would pose as the host.
        {u"http://127.0.0.1:1@127.0.0.1:2/p.md"_qs, u"http://127.0.0.1:2/p.md"_qs},
        {u"https://ann:secret@a.test/"_qs, u"https://a.test/"_qs},
        {u"https://@a.test/"_qs, u"https://a.test/"_qs},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(addressFieldText(address(text)), shown) << text.toStdString();
}

TEST(AddressField, EnclosingFolders)
{
    const QString home = QDir::homePath();
    const auto folder = [](const QString& path) { return *urlFromQUrl(QUrl::fromLocalFile(path)); };
    EXPECT_EQ(enclosingFolders(address(u"file:///tmp/a.md"_qs)), (QList<URL>{folder(u"/"_qs), folder(u"/tmp/"_qs)}));
    EXPECT_EQ(enclosingFolders(*urlFromQUrl(QUrl::fromLocalFile(home + u"/a.md"_qs))),
        QList<URL>{folder(home + u"/"_qs)});
    EXPECT_EQ(enclosingPages(address(u"https://a.test/a/b?q#f"_qs)), QList<URL>{address(u"https://a.test/"_qs)});
    EXPECT_EQ(enclosingPages(address(u"https://a.test/"_qs)), QList<URL>{});
}
