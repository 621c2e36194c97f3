/*
 * Finds an origin's icon in its cache file or, failing that, by asking candidate addresses in
 * order until one yields a usable picture. fetchIcon() drives this: file access and picture
 * decoding go to the thread pool, while downloads go through the page session. Each download is
 * sorted into a picture, a definite no, a server error or no answer. That sorting decides whether
 * the search goes on and whether a miss may be recorded, since an empty cache file is written only
 * when every answer was definite.
 */
#include "Verrin/history/IconFetch.h"

#include "Verrin/history/IconPicture.h"
#include "Verrin/history/IconRedirects.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "base/WriteAtomically.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace verrin {

namespace {

using Kind = IconDownload::Kind;

// The first bytes of the bitmap formats an icon may come in.
bool looksLikeBitmap(QByteArrayView head)
{
    // The second signature holds zeros, so its length is given: a view of the bare literal would
    // end at the first zero. sliced(8, 4) needs a head of at least 12 bytes, which the caller must
    // provide.
    return head.startsWith("\x89PNG") || head.startsWith(QByteArrayView("\0\0\1\0", 4)) || head.startsWith("GIF8")
        || head.startsWith("\xFF\xD8\xFF") || (head.startsWith("RIFF") && head.sliced(8, 4) == "WEBP");
}

// The number of bytes the format check needs.
constexpr qsizetype signatureBytes = 12;

QString mediaType(const HTTPResponse& response)
{
    const QString type = response.headerText("Content-Type").value_or(QString());
    // "Text/HTML; charset=utf-8" becomes "text/html", so parameters and case do not matter to the
    // comparison.
    return type.section(u';', 0, 0).trimmed().toLower();
}

IconDownload classified(const HTTPAnswer& answer)
{
    const int status = answer.response.status;
    // These answers may change with time, so they keep fetchIcon() from recording a miss. A 404
    // falls through to the next check and counts as a definite no.
    if (status == 429 || status > 499)
        return {Kind::serverError, {}};
    if (status != 200 || mediaType(answer.response) == u"text/html")
        return {Kind::none, {}};
    const QByteArray& body = answer.body;
    // The sizes are compared before first() is called, which must not ask for more bytes than the
    // body has; this relies on minIconBytes being at least signatureBytes.
    if (body.size() > maxIconBytes || body.size() < minIconBytes || !looksLikeBitmap(QByteArrayView(body).first(signatureBytes)))
        return {Kind::none, {}};
    return {Kind::picture, body};
}

struct CacheRead {
    std::optional<QImage> icon;
    // An empty file younger than the quiet period, and nothing new to try.
    bool recentMiss = false;
};

// Has three outcomes: an icon, a recent miss, or neither, which sends fetchIcon() to the network.
// A file that is absent or does not read as an icon gives neither. With `declares` set a miss is
// not honoured, because the page names links that may not have been tried.
CacheRead readCacheFile(const QString& path, const QDateTime& now, bool declares)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A cache file is ours and holds a small PNG; a larger one is not ours.
    const QByteArray data = file.read(maxIconBytes);
    if (!data.isEmpty()) {
        if (std::optional<QImage> icon = readCachedIcon(data))
            return {std::move(icon), false};
        return {};
    }
    QDateTime modified = QFileInfo(file).lastModified();
    // An unknown time counts as 1970, so the miss is old and the origin is asked again.
    if (!modified.isValid())
        modified = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return {std::nullopt, !declares && modified.secsTo(now) < missQuietPeriod.count()};
}

// Empty `data` records a miss: readCacheFile() knows it by its zero size and takes its age from
// the modification time.
void writeCacheFile(const QString& folder, const QString& path, const QByteArray& data,
    const std::shared_ptr<IconGeneration>& generation, int start)
{
    generation->runIfCurrent(start, [&] {
        QDir().mkpath(folder);
        // A failed write leaves the origin to be fetched again another time.
        (void)writeAtomically(data, path);
    });
}

struct PictureExam {
    std::optional<IconThumbnail> thumbnail;
    // Some picture of the file is usable, whatever its size.
    bool hasFrame = false;
};

PictureExam examinePicture(const QByteArray& body, int minimumSide)
{
    PictureExam exam;
    exam.thumbnail = iconThumbnail(body, minimumSide);
    // With a minimum of 0 a missing thumbnail already settles the matter; only a real minimum
    // leaves open whether a smaller picture exists.
    exam.hasFrame = exam.thumbnail || (minimumSide > 0 && bestFrame(body));
    return exam;
}

void addCandidate(std::vector<IconCandidate>& candidates, const std::optional<URL>& url, int minimumSide)
{
    // Absent links and addresses that do not parse are passed over.
    if (url)
        candidates.push_back({*url, minimumSide});
}

}  // namespace

QString iconFileName(const QString& origin)
{
    QString name = origin;
    for (QChar& character : name) {
        const char16_t unit = character.unicode();
        const bool kept = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')
            || unit == u'.' || unit == u'-';
        // "a.b:81" becomes "a.b_81.icon"; slashes are replaced too, so the name stays a single
        // path component.
        if (!kept)
            character = u'_';
    }
    return name + QStringLiteral(".icon");
}

std::vector<IconCandidate> iconCandidates(const QString& origin, const IconLinks& links)
{
    std::vector<IconCandidate> candidates;
    addCandidate(candidates, links.tile, largeIconSide);
    addCandidate(candidates, links.touch, largeIconSide);
    addCandidate(candidates, links.icon, largeIconSide);
    addCandidate(candidates, URL::parse(QString(origin + u"/apple-touch-icon.png"_qs)), largeIconSide);
    // From here any size will do. The touch and icon links come a second time, and fetchIcon()
    // then uses the download it kept from the first.
    addCandidate(candidates, links.touch, 0);
    addCandidate(candidates, links.icon, 0);
    addCandidate(candidates, URL::parse(QString(origin + u"/favicon.ico"_qs)), 0);
    addCandidate(candidates, links.shortcut, 0);
    return candidates;
}

QCoro::Task<IconDownload> downloadIcon(URL url, PageSession& session, std::chrono::milliseconds deadline,
    std::stop_token stop)
{
    const QString scheme = url.scheme.value_or(QString()).toLower();
    if (scheme != u"http" && scheme != u"https")
        co_return IconDownload{Kind::none, {}};
    // Joins two reasons to give up, the caller's stop and the deadline, in the one token the fetch
    // takes. It is declared before the callback because a stop already requested runs the callback
    // at once.
    std::stop_source expired;
    const std::stop_callback forward(stop, [&expired] { expired.request_stop(); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&expired] { expired.request_stop(); });
    timer.start(deadline);

    QNetworkRequest request(toQUrl(url));
    request.setRawHeader("Accept", "image/*");
    // An HTML answer is no icon: its body is not read at all.
    const PageSession::BodyLimit limit = [](const QByteArray& type) { return type == "text/html" ? 0 : maxIconBytes; };
    try {
        const HTTPAnswer answer = co_await session.fetch(
            request, PageSession::CachePolicy::protocol, IconRedirects::shared(), limit, expired.get_token());
        co_return classified(answer);
    } catch (const RequestError& error) {
        // A body over its limit is a definite no, which also fits HTML with its limit of 0. Any
        // other RequestError counts as no answer.
        co_return IconDownload{error.kind() == RequestError::Kind::bodyTooLarge ? Kind::none : Kind::noAnswer, {}};
    }
}

QCoro::Task<IconFound> fetchIcon(IconFetchRequest request)
{
    const QString path = QDir(request.folder).filePath(iconFileName(request.origin));
    QFuture<CacheRead> reading = QtConcurrent::run(readCacheFile, path, request.now, !request.links.isEmpty());
    const CacheRead cached = co_await reading;
    if (cached.icon)
        co_return IconFound{IconFound::Kind::icon, *cached.icon};
    if (cached.recentMiss)
        co_return IconFound{IconFound::Kind::none, {}};

    // An address that is a candidate twice is asked once.
    QHash<QString, IconDownload> results;
    // Set after the first address that gives no answer, so that an unreachable host does not cost
    // one deadline per candidate.
    bool noNewRequests = false;
    bool allDefinite = true;
    for (const IconCandidate& candidate : iconCandidates(request.origin, request.links)) {
        const QString key = candidate.url.toString();
        if (!results.contains(key)) {
            // Goes on rather than leaving the loop: a touch picture too small at first can still
            // be taken from `results` when its any-size turn comes.
            if (noNewRequests || request.stop.stop_requested())
                continue;
            IconDownload downloaded
                = co_await downloadIcon(candidate.url, *request.session, request.deadline, request.stop);
            results.insert(key, std::move(downloaded));
        }
        const IconDownload result = results.value(key);
        switch (result.kind) {
        case Kind::noAnswer:
            noNewRequests = true;
            allDefinite = false;
            break;
        case Kind::serverError:
            // Later addresses are still asked, but the search can no longer end as a recorded
            // miss.
            allDefinite = false;
            break;
        case Kind::none:
            break;
        case Kind::picture: {
            QFuture<PictureExam> examining = QtConcurrent::run(examinePicture, result.body, candidate.minimumSide);
            const PictureExam exam = co_await examining;
            if (exam.thumbnail) {
                QFuture<void> writing = QtConcurrent::run(writeCacheFile, request.folder, path, exam.thumbnail->png,
                    request.generation, request.startGeneration);
                co_await writing;
                co_return IconFound{IconFound::Kind::icon, exam.thumbnail->image};
            }
            // A picture too small here may still serve a later candidate
            // of the same address that takes any size.
            if (!exam.hasFrame)
                results.insert(key, IconDownload{Kind::none, {}});
            break;
        }
        }
    }
    // A stop skips candidates without clearing allDefinite, so it is checked separately; otherwise
    // untried addresses would be recorded as a miss.
    if (!allDefinite || request.stop.stop_requested())
        co_return IconFound{IconFound::Kind::noAnswer, {}};
    QFuture<void> writing
        = QtConcurrent::run(writeCacheFile, request.folder, path, QByteArray(), request.generation, request.startGeneration);
    co_await writing;
    co_return IconFound{IconFound::Kind::none, {}};
}

}  // namespace verrin
