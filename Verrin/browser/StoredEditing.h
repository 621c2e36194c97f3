#pragma once

// The program's editing service: drafts in a draft store, web pages written
// with a page writer (tokens from the sign-in service, one fresh token and
// one more try after a 401), local files saved in place with their earlier
// contents kept as versions, undone publications in an undone store, and the
// platform's language model, which is never available here.

#include "Verrin/browser/BrowserServices.h"

namespace verrin {

// The stores an editing service keeps its state in.
struct EditingStores {
    DraftStore* drafts = nullptr;
    UndoneStore* undone = nullptr;
    FileVersionStore* versions = nullptr;
};

class StoredEditing : public EditingService {
public:
    using Stores = EditingStores;

    // `writes` sends the PUTs (a session without a cache); `pageCache`, when
    // given, forgets what it holds for a page once it is written. Every
    // store left unset is the program's shared one.
    StoredEditing(PageSession& writes, SignInService& signIn, Stores stores = {}, PageCache* pageCache = nullptr);

    DraftStore* drafts() override { return m_drafts; }
    QCoro::Task<std::optional<QString>> writePage(
        QString text, URL address, PageWriter::Condition condition, URL page) override;
    QList<FileVersion> fileVersions(const URL& address) override;
    UndoneStore* undone() override { return m_undone; }

private:
    PageWriter m_writer;
    DraftStore* m_drafts;
    UndoneStore* m_undone;
    FileVersionStore* m_versions;
};

}  // namespace verrin
