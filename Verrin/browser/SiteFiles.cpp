/*
 * Passes each question on to one of two objects it does not own: tables of contents to m_tocs,
 * settings files to m_settings. Both must outlive this object and the tasks it hands out.
 */
#include "Verrin/browser/SiteFiles.h"

namespace verrin {

void SiteFiles::prefetchSettings(const QList<URL>& folders)
{
    // The loads go on by themselves and keep their answers for later questions.
    for (const URL& folder : folders)
        m_settings.cachedSettings(folder);
}

std::optional<TOCPlace> SiteFiles::cachedTOCPlace(const QList<URL>& addresses)
{
    return m_tocs.cachedTOCPlace(addresses);
}

// The addresses are taken by value, because a reference could dangle once the coroutine is
// suspended.
QCoro::Task<std::optional<TOCPlace>> SiteFiles::readTOCs(QList<URL> addresses)
{
    co_return co_await m_tocs.readTOCs(std::move(addresses));
}

QList<URL> SiteFiles::tocLookup(const URL& address)
{
    return m_tocs.tocLookup(address);
}

QCoro::Task<std::optional<URL>> SiteFiles::markdownMirror(URL link, QList<URL> scopes)
{
    co_return co_await m_settings.markdownMirror(std::move(link), std::move(scopes));
}

QCoro::Task<std::optional<URL>> SiteFiles::updateSocketURL(QList<URL> roots)
{
    co_return co_await m_settings.updateSocketURL(std::move(roots));
}

}  // namespace verrin
