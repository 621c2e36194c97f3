/*
 * Keeps old contents of files as numbered copies on disk, one folder per resolved path. No index
 * is held in memory: keep() and versions() scan the file's folder anew through storedVersions(),
 * so the names give the order and the modification times give the dates. A new copy is written
 * before older ones are removed, so a failed write costs no existing version. One mutex per store
 * makes keep(), drop() and versions() take turns.
 */
#include "Verrin/editing/FileVersions.h"

#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/LocalPages.h"
#include "base/ApplicationDataFolder.h"
#include "base/PrivateFiles.h"
#include "base/WriteAtomically.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <QTimeZone>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verrin {

namespace {

// Holds no dot, which is why storedVersions() passes over it.
constexpr char pathFileName[] = "path";

struct StoredVersion {
    qint64 number = 0;
    QByteArray path;
    FileStatus status;
};

// The versions in `folder`, oldest first.
QList<StoredVersion> storedVersions(const QByteArray& folder, int maxVersions)
{
    QList<StoredVersion> found;
    qsizetype more = 0;
    QList<QByteArray> names;
    try {
        // A few more than are kept: a version written while another was dropped.
        names = folderEntries(folder, qsizetype(maxVersions) * 4 + 8, &more);
    } catch (const LocalFileError&) {
        // A folder that cannot be read, as before the first keep(), counts as holding no versions.
        return found;
    }
    for (const QByteArray& name : names) {
        // "000012.md" has its dot at 6 and gives 12. Without a dot the index is -1, which max()
        // turns into 0, so first() stays in range and the empty text fails as a number.
        const qsizetype dot = name.indexOf('.');
        bool isNumber = false;
        const qint64 number = name.first(std::max<qsizetype>(dot, 0)).toLongLong(&isNumber);
        const QByteArray path = folder + '/' + name;
        const std::optional<FileStatus> status = fileStatus(path);
        if (dot <= 0 || !isNumber || !status || !status->isFile)
            continue;
        found.append({number, path, *status});
    }
    // Folder entries come in no set order. Comparing numbers rather than names keeps 1000000 after
    // 999999.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return found;
}

// A version's name keeps the file's extension, so that it opens as the same kind of page.
QByteArray versionName(qint64 number, const QByteArray& original)
{
    // A name without a dot gives index -1, so the whole name is tested as an extension.
    QString extension = QString::fromUtf8(lastSegment(original));
    extension = extension.sliced(extension.lastIndexOf(u'.') + 1).toLower();
    if (!markdownExtensions().contains(extension))
        extension = u"md"_qs;
    // Pads 7 to "000007"; a number of more than six digits is kept whole.
    return QByteArray::number(number).rightJustified(6, '0') + '.' + extension.toLatin1();
}

}  // namespace

size_t qHash(const FileVersion& version, size_t seed)
{
    return qHashMulti(seed, version.url, version.date ? version.date->toMSecsSinceEpoch() : -1);
}

FileVersionStore::FileVersionStore(QString folder, Limits limits) : m_folder(std::move(folder)), m_limits(limits) {}

FileVersionStore& FileVersionStore::standard()
{
    static FileVersionStore store(QDir(appDataFolder()).filePath(u"Versions"_qs));
    return store;
}

QByteArray FileVersionStore::folderOf(const QByteArray& resolved) const
{
    // The hash in hexadecimal is 64 characters without a slash, so a path of any length becomes
    // one folder name.
    return QFile::encodeName(m_folder) + '/' + QCryptographicHash::hash(resolved, QCryptographicHash::Sha256).toHex();
}

std::optional<URL> FileVersionStore::keep(const QByteArray& path)
{
    const QMutexLocker lock(&m_mutex);
    // Resolving links first gives a file one history, whichever link it is reached by.
    const std::optional<QByteArray> resolved = resolvedPath(path);
    const std::optional<FileStatus> status = resolved ? fileStatus(*resolved) : std::nullopt;
    if (!status || !status->isFile || status->size > m_limits.bytes)
        return std::nullopt;
    QByteArray contents;
    try {
        // The bound is applied again while reading, since the file may have grown after its status
        // was taken.
        contents = readLocalFile(*resolved, m_limits.bytes);
    } catch (const LocalFileError&) {
        return std::nullopt;
    }

    const QByteArray folder = folderOf(*resolved);
    if (!makePrivateFolder(QFile::decodeName(folder)))
        return std::nullopt;
    const QByteArray pathFile = folder + '/' + pathFileName;
    // Written once per folder. writeAtomically() gives an error on failure, so a true result here
    // means failure.
    if (!fileStatus(pathFile) && writeAtomically(*resolved, QFile::decodeName(pathFile)))
        return std::nullopt;

    QList<StoredVersion> stored = storedVersions(folder, m_limits.versions);
    // Counts on from the highest number still there: with 3, 4 and 5 kept, the next is 6, so
    // dropping old versions never disturbs the order.
    const qint64 number = stored.isEmpty() ? 1 : stored.last().number + 1;
    const QByteArray versionPath = folder + '/' + versionName(number, *resolved);
    if (writeAtomically(contents, QFile::decodeName(versionPath)))
        return std::nullopt;
    // The version is dated by when the file held these contents.
    const timespec times[2] = {{0, UTIME_OMIT},
        {time_t(status->modified / 1'000'000'000), long(status->modified % 1'000'000'000)}};
    ::utimensat(AT_FDCWD, versionPath.constData(), times, 0);

    // Added by hand instead of scanning again; the loop below needs just its path and size.
    stored.append({number, versionPath, {}});
    stored.last().status.size = qint64(contents.size());
    qint64 total = 0;
    for (const StoredVersion& version : stored)
        total += version.status.size;
    // The newest fits by itself, so the oldest go until it is within bounds.
    while (stored.size() > m_limits.versions || total > m_limits.bytes) {
        // The size must be taken off before removeFirst() discards the entry. With 20 allowed and
        // 21 stored, one pass is enough unless the bytes are still over.
        total -= stored.first().status.size;
        ::unlink(stored.first().path.constData());
        stored.removeFirst();
    }
    return fileAddress(versionPath);
}

void FileVersionStore::drop(const URL& version)
{
    const QMutexLocker lock(&m_mutex);
    const QByteArray path = localPath(version);
    // Only what this store made.
    if (path.startsWith(QFile::encodeName(m_folder) + '/'))
        ::unlink(path.constData());
}

QList<FileVersion> FileVersionStore::versions(const URL& address) const
{
    const QMutexLocker lock(&m_mutex);
    // Resolving needs the file to exist, so a deleted file lists nothing even while its copies
    // remain on disk.
    const std::optional<QByteArray> resolved = resolvedPath(localPath(address));
    if (!resolved)
        return {};
    QList<FileVersion> versions;
    const QList<StoredVersion> stored = storedVersions(folderOf(*resolved), m_limits.versions);
    for (auto version = stored.crbegin(); version != stored.crend(); ++version) {
        // From nanoseconds to milliseconds: 1,500,000,000 becomes 1500.
        versions.append({fileAddress(version->path),
            QDateTime::fromMSecsSinceEpoch(version->status.modified / 1'000'000, QTimeZone::utc())});
    }
    return versions;
}

QList<FileVersion> fileVersions(const URL& address)
{
    return FileVersionStore::standard().versions(address);
}

}  // namespace verrin
