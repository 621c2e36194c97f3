// The request that opens a source window: made from the page a model shows,
// told apart by value, and kept as JSON with the windows' state.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/SourceRequest.h"
#include "tests/browser/BrowserFakes.h"

#include <QSet>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Every call draws a new id, so two samples are never equal; a test that needs equal requests
// copies one. The 14 is the UTF-8 length of the source, 13 characters and a line break. The quotes
// are part of the tag's value.
SourceRequest sample(std::optional<QString> etag = u"\"v1\""_qs)
{
    return SourceRequest{QUuid::createUuid(), test::address(u"http://a.test/notes.md"_qs), u"Field Notes"_qs,
        u"# Field Notes\n"_qs, u"text/markdown; charset=utf-8"_qs, 14, std::move(etag)};
}

TEST(SourceRequest, IsMadeFromTheShownPageAndNoneWithoutMarkdown)
{
    test::BrowserRig rig;
    rig.plainA.setRoutes({
        {"GET", "/notes.md", std::nullopt,
            [] {
                test::Answer answer = test::textAnswer("# Field Notes\n\nA line.\n");
                // An HTTP entity tag is written with its quotes, and the request keeps them, as
                // the check on etag below shows.
                answer.headers.emplace_back("ETag", "\"v7\"");
                return answer;
            }(),
            {}},
        {"GET", "/web.html", std::nullopt,
            test::textAnswer("<html><head><title>A Shop</title></head><body>Buy</body></html>", "text/html"), {}},
    });
    std::unique_ptr<BrowserModel> model = rig.model();
    EXPECT_EQ(SourceRequest::forPage(*model), std::nullopt) << "before any page";

    model->open(test::address(u"http://a.test/notes.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    ASSERT_TRUE(test::waitForLoad(*model));
    const std::optional<SourceRequest> first = SourceRequest::forPage(*model);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->url, test::address(u"http://a.test/notes.md"_qs));
    EXPECT_EQ(first->title, model->windowTitle());
    EXPECT_EQ(first->source, u"# Field Notes\n\nA line.\n"_qs);
    EXPECT_EQ(first->contentType, model->page()->contentType);
    // 13 bytes for the heading, two line breaks, 7 for "A line." and a final line break make 23.
    EXPECT_EQ(first->byteCount, 23);
    EXPECT_EQ(first->etag, u"\"v7\""_qs);
    // Asked twice, the same page gives two requests: two windows.
    const std::optional<SourceRequest> second = SourceRequest::forPage(*model);
    EXPECT_NE(first, second);
    // Only the id is carried over. That this makes the two equal shows that nothing else differs
    // between requests for the same page.
    SourceRequest sameId = *second;
    sameId.id = first->id;
    EXPECT_EQ(sameId, first);

    model->open(test::address(u"http://a.test/web.html"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    ASSERT_TRUE(test::waitForLoad(*model));
    // Makes sure that the page arrived and was recognised as a web page; otherwise the missing
    // request below could simply come from a failed load.
    ASSERT_TRUE(model->page() && model->page()->webPageTitle);
    EXPECT_EQ(SourceRequest::forPage(*model), std::nullopt) << "a web page card has no Markdown";
}

TEST(SourceRequest, EqualValuesHashAlikeAndEveryFieldTellsThemApart)
{
    const SourceRequest request = sample();
    EXPECT_EQ(qHash(request), qHash(SourceRequest(request)));
    // Each change touches a single field, so a field left out of the comparison fails its own
    // round. The last two set the tag to absent and to empty, which must count as different from
    // each other as well as from "v1".
    const std::vector<std::function<void(SourceRequest&)>> changes{
        [](SourceRequest& r) { r.id = QUuid::createUuid(); },
        [](SourceRequest& r) { r.url = test::address(u"http://a.test/other.md"_qs); },
        [](SourceRequest& r) { r.title += u'!'; },
        [](SourceRequest& r) { r.source += u'!'; },
        [](SourceRequest& r) { r.contentType = u"text/plain"_qs; },
        [](SourceRequest& r) { ++r.byteCount; },
        [](SourceRequest& r) { r.etag = std::nullopt; },
        [](SourceRequest& r) { r.etag = u""_qs; },
    };
    QSet<SourceRequest> all{request};
    for (const auto& change : changes) {
        SourceRequest changed = request;
        change(changed);
        EXPECT_NE(changed, request);
        all.insert(changed);
    }
    // The set holds the original and the eight changed requests, nine in all. A smaller size would
    // mean that two of the changed ones equal each other, which the comparison in the loop does
    // not look for.
    EXPECT_EQ(all.size(), qsizetype(changes.size()) + 1);
    EXPECT_EQ(sample(std::nullopt).etag, sample(std::nullopt).etag) << "two absent tags are equal";
}

TEST(SourceRequest, RoundTripsThroughJSONWithTheTagOnlyWhenThereIsOne)
{
    for (const SourceRequest& request : {sample(), sample(std::nullopt)}) {
        const QJsonObject json = request.toJSON();
        // An absent tag leaves the member out altogether instead of writing a null.
        EXPECT_EQ(json.contains(u"etag"), request.etag.has_value());
        EXPECT_EQ(json.value(u"byteCount").toInteger(), 14);
        EXPECT_EQ(SourceRequest::fromJSON(json), request);
    }
    QJsonObject extra = sample().toJSON();
    extra.insert(u"later"_qs, true);
    EXPECT_TRUE(SourceRequest::fromJSON(extra)) << "other members are ignored";
}

TEST(SourceRequest, ReadsNothingFromJSONWithARequiredMemberMissingOrWrong)
{
    const QJsonObject json = sample().toJSON();
    // Undefined marks a member to take out; the other values replace a valid one. The byte count
    // has to be a whole number, not negative and not given as text. The tag may be missing, but
    // one that is present must be a string.
    const std::vector<std::pair<QString, QJsonValue>> faults{
        {u"id"_qs, QJsonValue::Undefined},
        {u"id"_qs, u"not an id"_qs},
        {u"url"_qs, QJsonValue::Undefined},
        {u"url"_qs, 3},
        {u"title"_qs, QJsonValue::Undefined},
        {u"source"_qs, QJsonValue::Null},
        {u"contentType"_qs, false},
        {u"byteCount"_qs, QJsonValue::Undefined},
        {u"byteCount"_qs, u"14"_qs},
        {u"byteCount"_qs, 1.5},
        {u"byteCount"_qs, -1},
        {u"etag"_qs, 7},
    };
    for (const auto& [name, value] : faults) {
        // Starts from the valid object each time, so that the one fault is the only reason to
        // refuse it.
        QJsonObject faulty = json;
        if (value.isUndefined())
            faulty.remove(name);
        else
            faulty.insert(name, value);
        EXPECT_EQ(SourceRequest::fromJSON(faulty), std::nullopt) << name.toStdString() << " " << value.toVariant().toString().toStdString();
    }
}

}  // namespace
}  // namespace verrin
