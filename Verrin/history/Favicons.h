#pragma once

// The site icon service: at most one small picture for each web site origin
// ("scheme://host[:port]", see iconOrigin), shown by the favorites bar and
// the web page card. It collects icons when a page has loaded (with the icon
// addresses the page declares), fetches an origin's icon when a view asks
// for one it lacks, keeps found icons in memory, keeps one cache file per
// origin in its folder ("Favicons" in the application data folder), backs
// off from origins without an icon (a week) or that did not answer (a
// minute), and forgets icons when the user clears the history.
//
// It lives on the GUI thread. Only `images` is observed (iconsChanged); the
// bookkeeping of fetches never updates a view. At most one fetch per origin
// is in flight, and a page's declared addresses are fetched once per run.

#include "Verrin/history/IconFetch.h"
#include "Verrin/loading/pages/IconLinks.h"
#include "base/URL.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace verrin {

class PageSession;

class Favicons : public QObject {
    Q_OBJECT
public:
    using Found = IconFound;
    using Now = std::function<QDateTime()>;

    // Icons live in `folder` and are fetched through `session`, each
    // candidate given `deadline`; `now` tells the back-off times.
    Favicons(QString folder, PageSession& session, Now now = {},
        std::chrono::milliseconds deadline = iconRequestDeadline, QObject* parent = nullptr);
    // Fetches in flight end without effect.
    ~Favicons() override;

    // The program's service: "Favicons" in the application data folder,
    // through the page session.
    static Favicons& shared();

    const QString& folder() const { return m_folder; }

    // The icons found so far, by origin key.
    const QHash<QString, QImage>& images() const { return m_images; }
    // The icon of `address`'s origin, if found; for the card, which never fetches.
    std::optional<QImage> image(const URL& address) const;

    // Whether loaded pages start collecting icons; set once a browser window
    // is shown, never cleared.
    bool collectsFromPages() const { return m_collectsFromPages; }
    void setCollectsFromPages(bool collects) { m_collectsFromPages = collects; }

    // After a page at `pageURL` has loaded with the declared `links`:
    // fetches its origin's icon unless found already. Declared addresses of
    // another site, or that step down from "https" to "http", are dropped;
    // addresses tried before are not tried again. `force` collects even
    // before a window is shown (a web page card shows the icon).
    void collectIcons(const URL& pageURL, const IconLinks& links, bool force);

    // The icon of `address`'s origin; when there is none yet, starts
    // fetching it (without declared addresses) and gives none.
    std::optional<QImage> icon(const URL& address);

    // Forgets every icon, in memory and on disk, except those of the
    // origins of `kept`; fetches in flight deliver nothing and write nothing.
    void forgetIcons(const QList<URL>& kept);

    // Whether a fetch is in flight for any origin, or for `origin`.
    bool isFetching() const { return !m_asking.isEmpty(); }
    bool isFetching(const QString& origin) const { return m_asking.contains(origin); }

Q_SIGNALS:
    // `images` changed: an icon arrived, or icons were forgotten.
    void iconsChanged();
    // A fetch for `origin` ended, whatever it found.
    void fetchFinished(const QString& origin);

private:
    static QCoro::Task<> runFetch(QPointer<Favicons> self, IconFetchRequest request);
    void requestIcon(const QString& origin, const IconLinks& links);
    void finishFetch(const QString& origin, const Found& found, int startGeneration);

    QString m_folder;
    PageSession* m_session;
    Now m_now;
    std::chrono::milliseconds m_deadline;
    QHash<QString, QImage> m_images;
    QSet<QString> m_asking;
    QHash<QString, QDateTime> m_notBefore;
    QSet<QString> m_triedDeclared;
    std::shared_ptr<IconGeneration> m_generation = std::make_shared<IconGeneration>();
    bool m_collectsFromPages = false;
    std::stop_source m_stop;
};

}  // namespace verrin
