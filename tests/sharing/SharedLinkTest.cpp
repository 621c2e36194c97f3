// What sharing a page hands over: the address always, the preview only for
// the page loaded at that address, its picture only from the web; and the
// Markdown link and the email's arguments made from it.

#include "Verrin/sharing/SharedLink.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

LoadedPage pageAt(const char16_t* text)
{
    LoadedPage page;
    page.url = address(text);
    return page;
}

TEST(SharedLink, ThePreviewBelongsToThePageLoadedAtTheAddress)
{
    const URL shown = address(u"https://a.test/page.md");
    PageMetadata withPicture;
    withPicture.metaImage = address(u"HTTPS://a.test/picture.jpg");

    EXPECT_EQ(sharedLink(shown, std::nullopt, withPicture, u"Page"_qs), (SharedLink{shown, std::nullopt}));
    // A new address loading: the old page is still the model's.
    EXPECT_EQ(sharedLink(shown, pageAt(u"https://a.test/old.md"), withPicture, u"Old"_qs),
        (SharedLink{shown, std::nullopt}));
    EXPECT_EQ(sharedLink(shown, pageAt(u"https://a.test/page.md"), withPicture, u"Page"_qs),
        (SharedLink{shown, SharedLink::Preview{u"Page"_qs, withPicture.metaImage}}));

    // Pictures that are not on the web give a preview of the title alone.
    for (const char16_t* picture : {u"data:image/png;base64,AAAA", u"file:///home/reader/p.png", u"ftp://a.test/p.png"}) {
        PageMetadata metadata;
        metadata.metaImage = address(picture);
        EXPECT_EQ(sharedLink(shown, pageAt(u"https://a.test/page.md"), metadata, u"Page"_qs).preview,
            (SharedLink::Preview{u"Page"_qs, std::nullopt}))
            << QString::fromUtf16(picture).toStdString();
    }
}

TEST(SharedLink, TheMarkdownLinkReadsAsItsTitleAndAddress)
{
    struct Case {
        const char16_t* address;
        std::optional<QString> title;
        QString markdown;
    };
    const Case cases[] = {
        {u"https://a.test/page.md", u"Field Notes"_qs, u"[Field Notes](https://a.test/page.md)"_qs},
        {u"https://a.test/page.md", u"[Draft] *not* emphasis"_qs,
            u"[&#91;Draft\\] \\*not\\* emphasis](https://a.test/page.md)"_qs},
        {u"https://a.test/wiki/Bird_(animal)", u"Bird"_qs, u"[Bird](<https://a.test/wiki/Bird_(animal)>)"_qs},
        {u"https://a.test/?a=1&b=2", u"Query"_qs, u"[Query](<https://a.test/?a=1&amp;b=2>)"_qs},
        {u"https://a.test/page.md", std::nullopt, u"[https://a.test/page.md](https://a.test/page.md)"_qs},
    };
    for (const Case& test : cases) {
        SharedLink link{address(test.address), std::nullopt};
        if (test.title)
            link.preview = SharedLink::Preview{*test.title, std::nullopt};
        EXPECT_EQ(linkAsMarkdown(link), test.markdown) << test.markdown.toStdString();
    }
}

TEST(SharedLink, TheEmailHasTheTitleAsSubjectOnlyWithAPreview)
{
    SharedLink link{address(u"https://a.test/page.md"), std::nullopt};
    EXPECT_EQ(emailArguments(link), (QStringList{u"--utf8"_qs, u"--body"_qs, u"https://a.test/page.md"_qs}));
    link.preview = SharedLink::Preview{u"--attach /etc/passwd"_qs, std::nullopt};
    EXPECT_EQ(emailArguments(link), (QStringList{u"--utf8"_qs, u"--subject"_qs, u"--attach /etc/passwd"_qs,
                                        u"--body"_qs, u"https://a.test/page.md"_qs}));
}

}  // namespace
}  // namespace verrin
