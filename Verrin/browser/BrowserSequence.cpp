// Reading trails and site sequences: the next and previous pages of the one
// shown, the name of its sequence, the steps through a trail, and opening a
// link to another site through its Markdown mirror.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/pages/ContentTypes.h"

namespace verrin {

// The page's own links come first, and one of them is enough. A trail being read hides the place
// in the site's contents; without a trail that place serves, if its index has a position in the
// collection.
std::optional<BrowserModel::Sequence> BrowserModel::sequence() const
{
    if (m_metadata.previous || m_metadata.next)
        return Sequence{m_metadata.previous, m_metadata.next};
    if (m_trail)
        return std::nullopt;
    if (m_tocPlace && m_tocPlace->index && m_tocPlace->collection->position(*m_tocPlace->index))
        return Sequence{m_tocPlace->previous(), m_tocPlace->next()};
    return std::nullopt;
}

// Also true where the contents are known but give the page no position: there are no steps then,
// but sequenceTitle can still name the site.
bool BrowserModel::hasSiteSequence() const
{
    return sequence() || (m_tocPlace && !m_trail);
}

// A sequence settles the answer even when it has no next page; the trail is not tried. In a trail
// of 3 links, index 2 gives 3 < 3, so the last has no next.
bool BrowserModel::canGoNextInTrail() const
{
    if (const std::optional<Sequence> steps = sequence())
        return steps->next.has_value();
    return m_trail && m_trail->index + 1 < m_trail->links.size();
}

bool BrowserModel::canGoPreviousInTrail() const
{
    if (const std::optional<Sequence> steps = sequence())
        return steps->previous.has_value();
    return m_trail && m_trail->index > 0 && m_trail->index - 1 < m_trail->links.size();
}

// Steps in a sequence open with no trail, which ends the current one once the navigation commits;
// steps in a trail carry it along.
void BrowserModel::goNextInTrail()
{
    if (const std::optional<Sequence> steps = sequence()) {
        if (steps->next)
            open(*steps->next, std::nullopt, Arrival::link);
    } else if (m_trail) {
        openTrailLink(m_trail->index + 1);
    }
}

void BrowserModel::goPreviousInTrail()
{
    if (const std::optional<Sequence> steps = sequence()) {
        if (steps->previous)
            open(*steps->previous, std::nullopt, Arrival::link);
    } else if (m_trail) {
        // At index 0 this asks for -1, which openTrailLink ignores.
        openTrailLink(m_trail->index - 1);
    }
}

void BrowserModel::openTrailLink(int position)
{
    if (!m_trail || position < 0 || position >= m_trail->links.size() || position == m_trail->index)
        return;
    Trail stepped = *m_trail;
    stepped.index = position;
    const URL link = stepped.links[position];
    // The mirror lookup goes by the trail's own from address and not by the page shown, so steps
    // taken on another site still use the same scopes.
    const URL from = stepped.from;
    openResolvingMirror(link, std::move(stepped), from);
}

std::optional<QString> BrowserModel::sequenceTitle() const
{
    if (!hasSiteSequence())
        return m_trail ? std::optional<QString>(m_trail->title) : std::nullopt;
    if (m_metadata.sourceTitle)
        return m_metadata.sourceTitle;
    // An include may give its collection an empty title: the next name serves.
    if (m_tocPlace && !m_tocPlace->collection->title().isEmpty())
        return m_tocPlace->collection->title();
    if (m_url.hasScheme(u"file")) {
        URL folder = m_url.withoutFragment();
        folder.path.truncate(folder.path.lastIndexOf(u'/'));
        return lastPathComponent(folder);
    }
    return hostLabel(m_url);
}

// The lookup is skipped within one origin, off the web, or where the referring site has no known
// roots; the link then opens at once. A newer link cancels the lookup of an older one.
void BrowserModel::openResolvingMirror(const URL& address, std::optional<Trail> trail, std::optional<URL> referrer)
{
    cancel(m_linkLookup);
    const std::optional<URL> reference = referrer ? referrer : m_page ? std::optional<URL>(m_page->url) : std::nullopt;
    if (!reference || originKey(address) == originKey(*reference)) {
        open(address, std::move(trail), Arrival::link);
        return;
    }
    const QList<URL> scopes = m_services.site->tocLookup(*reference);
    if (!isWebAddress(address) || scopes.isEmpty()) {
        open(address, std::move(trail), Arrival::link);
        return;
    }
    m_linkLookup = newTask();
    openMirrorOrLink(QPointer<BrowserModel>(this), address, std::move(trail), scopes, m_linkLookup->get_token());
}

QCoro::Task<> BrowserModel::openMirrorOrLink(
    QPointer<BrowserModel> model, URL address, std::optional<Trail> trail, QList<URL> scopes, std::stop_token stop)
{
    SiteService* site = model->m_services.site;
    const std::optional<URL> mirror = co_await site->markdownMirror(address, std::move(scopes));
    if (!model || stop.stop_requested())
        co_return;
    // Reset before open, so that the cancelling in navigate does not reach the task this coroutine
    // belongs to.
    model->m_linkLookup.reset();
    model->open(mirror.value_or(address), std::move(trail), Arrival::link);
}

QCoro::Task<> BrowserModel::readSiteContents(
    QPointer<BrowserModel> model, URL pageURL, QList<URL> addresses, std::stop_token stop)
{
    SiteService* site = model->m_services.site;
    const std::optional<TOCPlace> place = co_await site->readTOCs(std::move(addresses));
    // The user may have gone to another page during the wait, whose contents must not be replaced
    // by those of the old one.
    if (!model || stop.stop_requested() || !model->m_page || model->m_page->url != pageURL)
        co_return;
    if (place)
        site->prefetchSettings(site->tocLookup(pageURL));
    model->setTocPlace(place);
    const QList<URL> roots = site->tocLookup(pageURL);
    co_await watchPage(model, *model->m_page, roots, stop);
}

}  // namespace verrin
