/*
 * Checks how Markdown source is edited when pages are linked to each other: wiki links turned into
 * links, slugs made from titles, relative addresses worked out between two pages, list items
 * appended, and words linked, repointed or unlinked. The functions take text and addresses and
 * return new text, with `std::nullopt` where there is nothing to change, so every test is a table
 * of inputs and exact outputs. The wiki link functions are the exception, as they work one match
 * at a time and need the loop in `replacedWikiLinks` to rebuild the text.
 */
#include "Verrin/editing/PageLinks.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::address;

// Rebuilds the text by copying the stretch before each match, then the replacement, then whatever
// follows the last match. `wikiLinkReplacement` also adds to `titles`, so the list comes out in
// text order and the caller should pass in an empty one.
QString replacedWikiLinks(const QString& text, QStringList& titles)
{
    QString result;
    // End of the previous match in `text`, not in `result`: the two drift apart as soon as a
    // replacement differs in length from what it replaces.
    qsizetype end = 0;
    QRegularExpressionMatchIterator matches = wikiLinkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += text.mid(end, match.capturedStart() - end) + wikiLinkReplacement(match, titles);
        end = match.capturedEnd();
    }
    // With no match `end` is still 0, so the text comes back unchanged.
    return result + text.mid(end);
}

}  // namespace

TEST(PageLinks, WikiLinksBecomeLinksToNewPages)
{
    const struct {
        QString text;
        QString linked;
        // Titles of the links that were replaced, trimmed of outer spaces. Text left alone adds
        // none: brackets inside the title, a line break, or 121 characters where 120 is the limit.
        // A title that yields no slug, such as the Japanese one, links to `page.md`.
        QStringList titles;
    } cases[] = {
        {u"See [[ Café au lait ]]."_qs, u"See [Café au lait](cafe-au-lait.md)."_qs, {u"Café au lait"_qs}},
        {u"[[日本語]] and [[a [b]]]"_qs, u"[日本語](page.md) and [[a [b]]]"_qs, {u"日本語"_qs}},
        {u"[[two\nlines]]"_qs, u"[[two\nlines]]"_qs, {}},
        {u"[["_qs + QString(121, u'x') + u"]]"_qs, u"[["_qs + QString(121, u'x') + u"]]"_qs, {}},
        {u"[["_qs + QString(120, u'x') + u"]]"_qs, u"["_qs + QString(120, u'x') + u"]("_qs + QString(60, u'x') + u".md)"_qs,
            {QString(120, u'x')}},
    };
    for (const auto& test : cases) {
        QStringList titles;
        EXPECT_EQ(replacedWikiLinks(test.text, titles), test.linked) << test.text.toStdString();
        EXPECT_EQ(titles, test.titles);
    }
}

TEST(PageLinks, SlugsOfTitles)
{
    const struct {
        QString title;
        // Accents are dropped and compatibility forms are folded, so full-width letters become
        // plain ones and `№` becomes `no`. Letters with no such form leave nothing, hence the
        // empty slug for the Greek title. The limit is 60 characters, and a hyphen left at the cut
        // goes too: 59 letters, a hyphen and `b` make 61, the cut leaves 59 and the hyphen, and
        // the slug ends with 59.
        QString slug;
    } cases[] = {
        {u"Café au lait"_qs, u"cafe-au-lait"_qs},
        {u"  --Hello,   World!--  "_qs, u"hello-world"_qs},
        {u"ＦＵＬＬ Ｗｉｄｔｈ １２"_qs, u"full-width-12"_qs},
        {u"Ελληνικά"_qs, QString()},
        {u"Straße № 5"_qs, u"strasse-no-5"_qs},
        {QString(100, u'a'), QString(60, u'a')},
        {QString(59, u'a') + u" b"_qs, QString(59, u'a')},
    };
    for (const auto& test : cases)
        EXPECT_EQ(pageSlug(test.title), test.slug) << test.title.toStdString();
}

TEST(PageLinks, RelativeLinksBetweenPages)
{
    const struct {
        QString page;
        QString target;
        // Relative only while scheme and host agree; otherwise the full target address is the
        // link. `n%6Ftes` counts as the same folder as `notes`. In `x:y (1).md` the colon has to
        // be escaped, or `x:` at the start would read as a scheme, and so do the space and
        // parentheses, which could end a Markdown destination early.
        QString link;
    } cases[] = {
        {u"https://a.test/notes/a.md"_qs, u"https://a.test/notes/b.md"_qs, u"b.md"_qs},
        {u"https://a.test/notes/a.md"_qs, u"https://a.test/other/c.md"_qs, u"../other/c.md"_qs},
        {u"https://a.test/notes/"_qs, u"https://a.test/notes/"_qs, u"./"_qs},
        {u"https://a.test/notes/a.md"_qs, u"https://a.test/notes/sub/"_qs, u"sub/"_qs},
        {u"https://a.test/notes/a.md"_qs, u"https://b.test/notes/b.md"_qs, u"https://b.test/notes/b.md"_qs},
        {u"https://a.test/a.md"_qs, u"http://a.test/b.md"_qs, u"http://a.test/b.md"_qs},
        // Names are percent-encoded segments, whatever they hold.
        {u"https://a.test/notes/a.md"_qs, u"https://a.test/notes/my%20plan.md"_qs, u"my%20plan.md"_qs},
        {u"https://a.test/notes/a.md"_qs, u"https://a.test/notes/a%23b%3Fc%25d.md"_qs, u"a%23b%3Fc%25d.md"_qs},
        {u"https://a.test/notes/a.md"_qs, u"https://a.test/notes/caf%C3%A9.md"_qs, u"caf%C3%A9.md"_qs},
        {u"https://a.test/notes/a.md"_qs, u"https://a.test/n%6Ftes/x:y (1).md"_qs, u"x%3Ay%20%281%29.md"_qs},
        {u"file:///home/ada/notes/a.md"_qs, u"file:///home/ada/Plans%20%26%20ideas/b.md"_qs,
            u"../Plans%20%26%20ideas/b.md"_qs},
    };
    for (const auto& test : cases) {
        const URL page = address(test.page);
        const URL target = address(test.target);
        const QString link = relativeLink(page, target);
        EXPECT_EQ(link, test.link) << test.page.toStdString() << " → " << test.target.toStdString();
        // Read back from the page, the link leads to the target itself.
        const URL resolved = address(link).resolved(page);
        // Compared in decoded form because the link may escape more than the target does:
        // `x%3Ay%20%281%29.md` and `x:y (1).md` name the same path.
        EXPECT_EQ(QByteArray::fromPercentEncoding(resolved.path.toUtf8()),
            QByteArray::fromPercentEncoding(target.path.toUtf8()));
        EXPECT_EQ(resolved.scheme, target.scheme);
    }
}

TEST(PageLinks, AppendingALinkToANewPage)
{
    const struct {
        QString source;
        // A list at the end of the page is continued with its own marker, `-` or `*`, and blank
        // lines after it are dropped so that the new item joins it. After ordinary text a blank
        // line comes first to start a new list. A page that already links to `new.md` gives
        // `std::nullopt`.
        std::optional<QString> appended;
    } cases[] = {
        {u"# Index\n\n- [One](one.md)\n\n"_qs, u"# Index\n\n- [One](one.md)\n- [New \\[1\\]](new.md)\n"_qs},
        {u"* [One](one.md)"_qs, u"* [One](one.md)\n* [New \\[1\\]](new.md)\n"_qs},
        {u"# Index\n\nSome text.\n"_qs, u"# Index\n\nSome text.\n\n- [New \\[1\\]](new.md)\n"_qs},
        {QString(), u"- [New \\[1\\]](new.md)\n"_qs},
        {u"See [it](new.md).\n"_qs, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(appendingLinkItem(u"New [1]"_qs, u"new.md"_qs, test.source), test.appended) << test.source.toStdString();
}

TEST(PageLinks, LinkingWords)
{
    const struct {
        QString source;
        // The first occurrence that does not touch a square bracket is linked. In the second row
        // two are passed over, one right after `[` and one right before `]`, and the third is
        // taken.
        std::optional<QString> linked;
    } cases[] = {
        {u"A blue sky."_qs, u"A [blue sky](sky.md)."_qs},
        {u"[blue sky is] and [the blue sky](x) and blue sky"_qs,
            u"[blue sky is] and [the blue sky](x) and [blue sky](sky.md)"_qs},
        {u"[a blue sky today](x)"_qs, u"[a [blue sky](sky.md) today](x)"_qs},
        {u"Nothing here."_qs, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(linkWords(u"  blue sky\n"_qs, test.source, u"sky.md"_qs), test.linked) << test.source.toStdString();
    // Words that are blank once trimmed match nothing, rather than matching everywhere.
    EXPECT_EQ(linkWords(u" \n "_qs, u"text"_qs, u"x.md"_qs), std::nullopt);
    // Brackets in the words are escaped in the new link text, where they could otherwise end it
    // early.
    EXPECT_EQ(linkWords(u"a [b]"_qs, u"say a [b]"_qs, u"x.md"_qs), u"say [a \\[b\\]](x.md)"_qs);
}

TEST(PageLinks, RepointingALinkWhateverItsEmphasis)
{
    const struct {
        QString source;
        // Only the destination changes: the emphasis inside the brackets stays, while the old
        // title and angle brackets go with the old address. Images are passed over even when their
        // text matches.
        std::optional<QString> linked;
    } cases[] = {
        {u"See [**blue** sky](old.md \"Old\") now."_qs, u"See [**blue** sky](new.md) now."_qs},
        {u"![blue sky](sky.png) and [_blue sky_](<old.md>)"_qs, u"![blue sky](sky.png) and [_blue sky_](new.md)"_qs},
        {u"[blue \\[sky\\]](old.md)"_qs, std::nullopt},
        {u"![blue sky](sky.png)"_qs, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(linkWordsIgnoringEmphasis(u"blue sky"_qs, test.source, u"new.md"_qs), test.linked)
            << test.source.toStdString();
    // The words are compared with the link text as displayed, so `[sky]` finds `\[sky\]`, and the
    // escapes stay in the source.
    EXPECT_EQ(linkWordsIgnoringEmphasis(u"blue [sky]"_qs, u"[blue \\[sky\\]](old.md)"_qs, u"new.md"_qs),
        u"[blue \\[sky\\]](new.md)"_qs);
}

TEST(PageLinks, LinkDestinationsKeepTheTargetsQueryAndFragment)
{
    const struct {
        QString target;
        QString destination;
    } cases[] = {
        {u"https://a.test/notes/b.md#:~:text=two%20words"_qs, u"b.md#:~:text=two%20words"_qs},
        {u"https://a.test/other/c.md"_qs, u"../other/c.md"_qs},
        {u"https://a.test/notes/list?page=2#top"_qs, u"list?page=2#top"_qs},
        {u"https://b.test/notes/b.md#:~:text=words"_qs, u"https://b.test/notes/b.md#:~:text=words"_qs},
        {u"https://a.test:8443/notes/b.md"_qs, u"https://a.test:8443/notes/b.md"_qs},
    };
    for (const auto& test : cases) {
        // The target comes first here and the page second, the reverse of `relativeLink`. Both are
        // the same type, so swapping them would still compile.
        const QString destination = linkDestination(address(test.target), address(u"https://a.test/notes/a.md"_qs));
        EXPECT_EQ(destination, test.destination) << test.target.toStdString();
    }
}

TEST(PageLinks, UnlinkingWordsLeavesTheirTextAsWritten)
{
    const URL page = address(u"https://a.test/notes/a.md"_qs);
    const URL link = address(u"https://a.test/notes/b.md"_qs);
    const struct {
        QString source;
        // Both the displayed text and the resolved address have to match. `<../notes/b.md>` and
        // the full address count as `b.md` once resolved against the page, while the same words
        // linked to `c.md`, or `blue` alone linked to `b.md`, are left as they are.
        std::optional<QString> unlinked;
    } cases[] = {
        {u"See [**blue** sky](b.md) now."_qs, u"See **blue** sky now."_qs},
        {u"See [blue sky](<../notes/b.md> \"Title\")."_qs, u"See blue sky."_qs},
        {u"See [blue sky](https://a.test/notes/b.md)."_qs, u"See blue sky."_qs},
        {u"![blue sky](b.md) and [_blue sky_](b.md)"_qs, u"![blue sky](b.md) and _blue sky_"_qs},
        {u"[blue sky](c.md) and [blue](b.md) and [blue sky](b.md)"_qs, u"[blue sky](c.md) and [blue](b.md) and blue sky"_qs},
        {u"![blue sky](b.md)"_qs, std::nullopt},
        {u"Just blue sky."_qs, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(unlinkingWords(u" blue sky\n"_qs, link, test.source, page), test.unlinked) << test.source.toStdString();
    // The escapes remain after the link is gone, because the text is kept as written in the source
    // and not as displayed.
    EXPECT_EQ(unlinkingWords(u"blue [sky]"_qs, link, u"[blue \\[sky\\]](b.md)!"_qs, page), u"blue \\[sky\\]!"_qs);
}
