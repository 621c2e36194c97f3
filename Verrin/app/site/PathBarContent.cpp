/*
 * Works out, without any widgets, what the path bar shows for the model's present state.
 * pathBarContent gathers a plain value that can be compared with the one before, while the smaller
 * functions turn addresses into labels, icons and ways of folding. File addresses are told from
 * web ones by their scheme, whatever its case.
 */
#include "Verrin/app/site/PathBarContent.h"

#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/pages/ContentTypes.h"

#include <QCoreApplication>
#include <QDir>

namespace verrin {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("PathBar", source);
}

bool isFile(const URL& address)
{
    return address.scheme.value_or(QString()).toLower() == u"file";
}

// Decoding and cleaning give paths one comparable form: "/home/a%20b/" becomes "/home/a b".
QString cleanPath(const URL& fileAddress)
{
    return QDir::cleanPath(QUrl::fromPercentEncoding(fileAddress.path.toUtf8()));
}

bool isHomeFolder(const URL& fileAddress)
{
    return cleanPath(fileAddress) == QDir::cleanPath(QDir::homePath());
}

}  // namespace

QString pathLabel(const URL& address)
{
    // FIXME: a folder of the cloud drive shows its place's names joined by
    // " › " once the local files service knows the cloud drive.
    if (isFile(address)) {
        // Tested before the general case, which would give the home folder's own name.
        if (isHomeFolder(address))
            return u"~"_qs;
        if (address.path == u"/")
            return u"/"_qs;
        return lastPathComponent(address);
    }
    if (const std::optional<QString> host = lowercasedHost(address)) {
        QString label = displayAddress(*host);
        // A port is added only when the address names one, as in "example.com:8080".
        if (address.port)
            label += u':' + *address.port;
        return label;
    }
    return address.toString();
}

Icon rootIcon(const URL& shown, const QList<URL>& enclosing)
{
    if (!isFile(shown))
        return Icon::globe;
    return !enclosing.isEmpty() && isHomeFolder(enclosing.first()) ? Icon::home : Icon::drive;
}

// The list starts with the unfolded form, so it is never empty and callers may take its back().
// Page 0 is never folded. Five pages give none, (1, 4) and (1, 5); two give none and (1, 2); one
// gives none alone.
std::vector<std::optional<std::pair<int, int>>> pathForms(int count)
{
    std::vector<std::optional<std::pair<int, int>>> forms{std::nullopt};
    if (count >= 3)
        forms.emplace_back(std::pair(1, count - 1));
    if (count >= 2)
        forms.emplace_back(std::pair(1, count));
    return forms;
}

QString titleLinkText(const URL& link)
{
    const std::optional<QString> host = lowercasedHost(link);
    return text("Open Link to %1").arg(host ? displayAddress(*host) : displayURL(link));
}

PathBarContent pathBarContent(const BrowserModel& model, const DateDisplay& display)
{
    PathBarContent content;
    const URL& url = model.url();
    const QString scheme = url.scheme.value_or(QString()).toLower();
    const bool shownScheme = scheme == u"http" || scheme == u"https" || scheme == u"file";
    content.shown = url != aboutHomeURL() && !model.editor() && shownScheme;
    // The other fields keep their defaults, so two hidden states compare equal.
    if (!content.shown)
        return content;
    content.enclosing = enclosingPages(url);
    content.rootIcon = rootIcon(url, content.enclosing);
    content.title = model.windowTitle();
    const PageMetadata& metadata = model.metadata();
    content.titleLink = metadata.link;
    content.author = metadata.author;
    content.authorURL = metadata.authorURL;
    content.date = metadata.shortDate(display);
    // The short date stands in when there is no long one.
    if (content.date)
        content.dateHelp = metadata.longDate(display).value_or(*content.date);
    // A sequence without a title counts as no sequence, which leaves the place to the trail if
    // there is one.
    const std::optional<QString> name = model.hasSiteSequence() ? model.sequenceTitle() : std::nullopt;
    if (name) {
        content.control = PathBarContent::Control::sequence;
        content.sequenceName = *name;
    } else if (model.trail()) {
        content.control = PathBarContent::Control::trail;
    }
    return content;
}

}  // namespace verrin
