/*
 * Writes a whole feed or a single post as Markdown. Both are built from blocks in the order title,
 * date, body, each followed by a blank line so that it does not run into the next, and both take
 * the body from postBody().
 */
#include "Verrin/loading/feeds/FeedMarkdown.h"

#include "Verrin/loading/feeds/FeedDates.h"
#include "Verrin/loading/pages/PlainTitle.h"
#include "base/UnicodeText.h"
#include "markdown/HTMLMarkdown.h"
#include "markdown/MarkdownFromHTML.h"

namespace verrin::Feed {

namespace {

const QString paragraphEnd = QStringLiteral("\n\n");

// The text as a link to the first address there is, or alone.
QString linked(const QString& text, const std::optional<QString>& first, const std::optional<QString>& second)
{
    const std::optional<QString>& address = first ? first : second;
    if (!address)
        return text;
    return u'[' + text + QStringLiteral("](") + HTMLMarkdown::angleLinkDestination(*address) + u')';
}

}  // namespace

QString postBody(const Post& post)
{
    // The post's own Markdown, when present, wins over its HTML. An empty body adds nothing, not
    // even a blank line.
    const QString body = post.markdown ? trimmedWhiteSpace(*post.markdown).toString() : markdownFromHTML(post.html);
    return body.isEmpty() ? body : body + paragraphEnd;
}

QString feedMarkdown(const Contents& contents)
{
    QString page;
    if (!contents.title.isEmpty())
        page += QStringLiteral("# ") + plainTitle(contents.title, TitleLinks::drop) + paragraphEnd;
    if (!contents.subtitle.isEmpty())
        page += markdownFromHTML(contents.subtitle) + paragraphEnd;
    for (const Post& post : contents.posts) {
        // The rule separates posts from what precedes them; a feed without title and subtitle does
        // not start with one.
        if (!page.isEmpty())
            page += QStringLiteral("---") + paragraphEnd;
        const QString title = plainTitle(post.title, TitleLinks::drop);
        // With both addresses present, the title leads to the link and the date to the permalink.
        // With only one, both lead there.
        if (!title.isEmpty())
            page += QStringLiteral("### ") + linked(title, post.link, post.permalink) + paragraphEnd;
        if (const std::optional<QString> date = feedDateText(post.date))
            page += u'*' + linked(*date, post.permalink, post.link) + u'*' + paragraphEnd;
        page += postBody(post);
    }
    return page;
}

// Differs from a post inside a feed: the title is a top-level heading, and neither title nor date
// is a link.
QString postMarkdown(const Post& post)
{
    QString page;
    const QString title = plainTitle(post.title, TitleLinks::drop);
    if (!title.isEmpty())
        page += QStringLiteral("# ") + title + paragraphEnd;
    if (const std::optional<QString> date = feedDateText(post.date))
        page += u'*' + *date + u'*' + paragraphEnd;
    return page + postBody(post);
}

}  // namespace verrin::Feed
