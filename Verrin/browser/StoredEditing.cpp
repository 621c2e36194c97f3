/*
 * Saves pages by the kind of their address: local files through the version store, all others
 * through the page writer. The stores are held as plain pointers and never deleted here, so those
 * passed in must outlive this object.
 */
#include "Verrin/browser/StoredEditing.h"

#include "Verrin/editing/LocalPages.h"

namespace verrin {

// The token callback keeps a pointer to `signIn`, which must therefore live as long as the writer
// may ask for a token.
StoredEditing::StoredEditing(PageSession& writes, SignInService& signIn, Stores stores, PageCache* pageCache)
    : m_writer(writes,
          [service = &signIn](QString originKey, bool force) {
              return service->validToken(std::move(originKey), force);
          },
          pageCache)
    , m_drafts(stores.drafts ? stores.drafts : &DraftStore::shared())
    , m_undone(stores.undone ? stores.undone : &UndoneStore::shared())
    , m_versions(stores.versions ? stores.versions : &FileVersionStore::standard())
{
}

QCoro::Task<std::optional<QString>> StoredEditing::writePage(
    QString text, URL address, PageWriter::Condition condition, URL page)
{
    // A local save finishes without suspending, and `page` plays no part in it.
    if (address.hasScheme(u"file"))
        co_return saveLocalPage(text, address, condition.etag, condition.isNew, *m_versions);
    co_return co_await m_writer.publish(std::move(text), std::move(address), std::move(condition), std::move(page));
}

QList<FileVersion> StoredEditing::fileVersions(const URL& address)
{
    return m_versions->versions(address);
}

}  // namespace verrin
