/*
 * Finds, fetches and forgets site icons by origin. collectIcons and icon both lead to requestIcon,
 * which turns away an origin already being fetched or, when no declared addresses come along,
 * still in its quiet period, and otherwise starts runFetch. The answer returns through
 * finishFetch, which stores the image or sets a new quiet period. The generation counter ties this
 * to forgetIcons, which advances it so that answers from earlier fetches are ignored. The maps
 * have no locks and rely on one thread.
 */
#include "Verrin/history/Favicons.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "base/ApplicationDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace verrin {

namespace {

std::optional<URL> declaredFor(const URL& pageURL, const std::optional<URL>& declared)
{
    return declared && sameSite(pageURL, *declared) ? declared : std::nullopt;
}

}  // namespace

Favicons::Favicons(QString folder, PageSession& session, Now now, std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_session(&session)
    , m_now(now ? std::move(now) : Now(&QDateTime::currentDateTimeUtc))
    , m_deadline(deadline)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

Favicons::~Favicons()
{
    // Requests carry tokens of this source and so learn of the end; a fetch that resumes later
    // finds its QPointer null and does not touch the object.
    m_stop.request_stop();
}

Favicons& Favicons::shared()
{
    static Favicons* icons
        = new Favicons(QDir(appDataFolder()).filePath(QStringLiteral("Favicons")), PageSession::pageSession());
    return *icons;
}

std::optional<QImage> Favicons::image(const URL& address) const
{
    const std::optional<QString> origin = iconOrigin(address);
    if (!origin)
        return std::nullopt;
    const auto found = m_images.constFind(*origin);
    return found == m_images.constEnd() ? std::nullopt : std::optional(*found);
}

void Favicons::collectIcons(const URL& pageURL, const IconLinks& links, bool force)
{
    if (!m_collectsFromPages && !force)
        return;
    const std::optional<QString> origin = iconOrigin(pageURL);
    if (!origin || m_images.contains(*origin))
        return;
    IconLinks kept{declaredFor(pageURL, links.touch), declaredFor(pageURL, links.icon),
        declaredFor(pageURL, links.shortcut), declaredFor(pageURL, links.tile)};
    // Starts true, so a page that declares nothing usable also counts as tried. One untried
    // address is enough to hand over the whole set; otherwise an empty set goes on, and
    // requestIcon then respects the quiet period.
    bool allTried = true;
    for (const std::optional<URL>* declared : {&kept.touch, &kept.icon, &kept.shortcut, &kept.tile})
        if (*declared && !m_triedDeclared.contains(declared->value().toString()))
            allTried = false;
    requestIcon(*origin, allTried ? IconLinks{} : kept);
}

std::optional<QImage> Favicons::icon(const URL& address)
{
    const std::optional<QString> origin = iconOrigin(address);
    if (!origin)
        return std::nullopt;
    if (const auto found = m_images.constFind(*origin); found != m_images.constEnd())
        return *found;
    requestIcon(*origin, {});
    return std::nullopt;
}

void Favicons::requestIcon(const QString& origin, const IconLinks& links)
{
    if (m_asking.contains(origin))
        return;
    const QDateTime now = m_now();
    if (links.isEmpty()) {
        const auto notBefore = m_notBefore.constFind(origin);
        if (notBefore != m_notBefore.constEnd() && *notBefore > now)
            return;
    }
    // The mark must be set before runFetch starts: the coroutine runs at once up to its first
    // suspension, and if it finished there, a later insert would leave the origin marked as being
    // fetched.
    m_asking.insert(origin);
    for (const std::optional<URL>* declared : {&links.touch, &links.icon, &links.shortcut, &links.tile})
        if (*declared)
            m_triedDeclared.insert((*declared)->toString());
    IconFetchRequest request{origin, links, m_folder, m_session, m_generation, m_generation->value(), now, m_deadline,
        m_stop.get_token()};
    runFetch(this, std::move(request));
}

QCoro::Task<> Favicons::runFetch(QPointer<Favicons> self, IconFetchRequest request)
{
    // Both values are copied out first, because the request is moved away in the call below.
    const QString origin = request.origin;
    const int start = request.startGeneration;
    const Found found = co_await fetchIcon(std::move(request));
    if (self)
        self->finishFetch(origin, found, start);
}

void Favicons::finishFetch(const QString& origin, const Found& found, int startGeneration)
{
    // An outdated answer must leave m_asking alone: forgetIcons has emptied it, and the origin may
    // have been asked for again since, so removing it would drop the mark of the newer fetch.
    if (m_generation->value() != startGeneration)
        return;
    m_asking.remove(origin);
    const QDateTime now = m_now();
    switch (found.kind) {
    case Found::Kind::icon:
        m_images.insert(origin, found.image);
        Q_EMIT iconsChanged();
        break;
    case Found::Kind::none:
        m_notBefore.insert(origin, now.addSecs(missQuietPeriod.count()));
        break;
    case Found::Kind::noAnswer:
        m_notBefore.insert(origin, now.addSecs(noAnswerQuietPeriod.count()));
        break;
    }
    Q_EMIT fetchFinished(origin);
}

void Favicons::forgetIcons(const QList<URL>& kept)
{
    m_generation->advance();
    QSet<QString> keptOrigins;
    for (const URL& address : kept)
        if (const std::optional<QString> origin = iconOrigin(address))
            keptOrigins.insert(*origin);
    QHash<QString, QImage> images;
    for (auto entry = m_images.constBegin(); entry != m_images.constEnd(); ++entry)
        if (keptOrigins.contains(entry.key()))
            images.insert(entry.key(), entry.value());
    // Entries are only left out, never added, so comparing the sizes is enough to see a change.
    const bool changed = images.size() != m_images.size();
    m_images = std::move(images);
    m_asking.clear();
    m_notBefore.clear();
    m_triedDeclared.clear();
    // The names come from the kept origins, not from the images in memory, so a cache file whose
    // icon has not been loaded in this run stays too.
    QSet<QString> keptFiles;
    for (const QString& origin : keptOrigins)
        keptFiles.insert(iconFileName(origin));
    const QDir folder(m_folder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!keptFiles.contains(name))
            QFile::remove(folder.filePath(name));
    if (changed)
        Q_EMIT iconsChanged();
}

}  // namespace verrin
