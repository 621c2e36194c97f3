/*
 * Builds the value a window shares and renders it for each way of sharing. sharedLink decides once
 * what may leave the window, an address without user name and password and perhaps a preview; the
 * functions after it read that value and nothing else of the window. Each of them has to work
 * without a preview, and each escapes the address or title as its own format needs.
 */
#include "Verrin/sharing/SharedLink.h"

#include "Verrin/loading/addresses/ShownAddress.h"
#include "markdown/HTMLMarkdown.h"

#include <QMimeData>

namespace verrin {
namespace {

// An address without a scheme matches nothing, and case is ignored, so "HTTPS" counts as "https".
bool hasScheme(const URL& url, QLatin1StringView scheme)
{
    return url.scheme && url.scheme->compare(scheme, Qt::CaseInsensitive) == 0;
}

bool isWebAddress(const URL& url)
{
    return hasScheme(url, QLatin1StringView("http")) || hasScheme(url, QLatin1StringView("https"));
}

// A destination that Markdown would read otherwise than written goes in angle brackets.
QString markdownDestination(const QString& address)
{
    // Parentheses could end the destination early, as in "/a_(b)", and an ampersand could begin a
    // character entity, as in "/?a=1&copy;".
    const bool plain = std::none_of(address.begin(), address.end(), [](QChar c) {
        return c.isSpace() || c == u'(' || c == u')' || c == u'<' || c == u'>' || c == u'\\' || c == u'&'
            || c.category() == QChar::Other_Control;
    });
    return plain ? address : HTMLMarkdown::angleLinkDestination(address);
}

}  // namespace

SharedLink sharedLink(
    const URL& url, const std::optional<LoadedPage>& page, const PageMetadata& metadata, const QString& windowTitle)
{
    // A user name and password stay with the requests of this window.
    SharedLink link{withoutUserInfo(url), std::nullopt};
    // The comparison takes the full `url`, not link.url: with the user name already removed, a
    // page loaded under an address that has one would not match itself.
    if (!page || page->url != url)
        return link;
    link.preview = SharedLink::Preview{windowTitle, std::nullopt};
    // A picture under another scheme, such as "data", is dropped while the title stays.
    if (metadata.metaImage && isWebAddress(*metadata.metaImage))
        link.preview->picture = metadata.metaImage;
    return link;
}

std::unique_ptr<QMimeData> linkClipboardData(const SharedLink& link)
{
    auto data = std::make_unique<QMimeData>();
    const QString address = link.url.toString();
    data->setUrls({toQUrl(link.url)});
    data->setText(address);
    // toHtmlEscaped also turns double quotes into entities, so a quote in the address cannot end
    // the href attribute.
    if (link.preview)
        data->setHtml(u"<a href=\""_qs + address.toHtmlEscaped() + u"\">"_qs + link.preview->title.toHtmlEscaped()
            + u"</a>"_qs);
    return data;
}

QString linkAsMarkdown(const SharedLink& link)
{
    const QString address = link.url.toString();
    const QString text = link.preview ? link.preview->title : address;
    return u'[' + HTMLMarkdown::escapeMarkdown(text) + u"]("_qs + markdownDestination(address) + u')';
}

QStringList emailArguments(const SharedLink& link, const std::optional<QString>& attachment)
{
    // Without --utf8 xdg-email reads its arguments in the locale's encoding.
    QStringList arguments{u"--utf8"_qs};
    // An option and its value are separate list entries, so a title with spaces stays one
    // argument.
    if (link.preview && !link.preview->title.isEmpty())
        arguments << u"--subject"_qs << link.preview->title;
    arguments << u"--body"_qs << link.url.toString();
    if (attachment)
        arguments << u"--attach"_qs << *attachment;
    return arguments;
}

}  // namespace verrin
