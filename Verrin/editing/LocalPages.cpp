/*
 * Turns a "file:" address into a page to show and writes edited text back to the file. Loading
 * asks for the path's status and lets it choose the branch: no status gives a 403 or 404 page, a
 * folder its listing, and anything else is sorted by extension. The ETag made from that status
 * links loading to saving: the page carries it, localFileChanged compares it with the file's
 * present one, and a save given it must still find it matching. Saving finishes those checks
 * before it keeps a version or writes, so a refused save leaves the file and the version store
 * alone.
 */
#include "Verrin/editing/LocalPages.h"

#include "Verrin/editing/FolderListing.h"
#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/PageWriter.h"
#include "Verrin/loading/feeds/FeedMarkdown.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/outlines/OPMLMarkdown.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/loading/pages/PageSources.h"
#include "base/UnicodeText.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>

#include <cerrno>
#include <sys/stat.h>

namespace verrin {

namespace {

QString localPagesText(const char* text)
{
    return QCoreApplication::translate("LocalPages", text);
}

// The inode tells apart two files of equal size and time, as after a replacement by rename. A
// 42-byte file with inode 7, modified at 1700000000000000000, gives "1700000000000000000-42-7",
// quotes included, so values are compared as whole strings.
QString etagOf(const FileStatus& status)
{
    return u'"' + QString::number(status.modified) + u'-' + QString::number(status.size) + u'-'
        + QString::number(status.inode) + u'"';
}

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM;
}

LoadedPage localPage(const URL& address, QString source, QString contentType, qint64 byteCount)
{
    LoadedPage page;
    page.url = address;
    page.requestedURL = address;
    page.contentType = std::move(contentType);
    page.allow = {u"GET"_qs};
    page.byteCount = byteCount;
    page.source = std::move(source);
    return page;
}

LoadedPage generatedPage(const URL& address, int status, QString source)
{
    // Measured before the text is moved away on the next line, and in UTF-8 bytes rather than
    // UTF-16 units: "é" counts as 2.
    const qint64 length = source.toUtf8().size();
    LoadedPage page = localPage(address, std::move(source), u"text/markdown"_qs, length);
    page.status = status;
    return page;
}

LoadedPage unreadablePage(const URL& address, const QByteArray& path)
{
    return generatedPage(address, 403,
        u"# "_qs + localPagesText("Verrin can't read this file") + u"\n\n"_qs + codeSpan(displayName(path)) + u"\n\n"_qs
            + localPagesText("Verrin may not read this file: its permissions do not let you. Its owner can change them in the "
                 "file manager.")
            + u'\n');
}

QByteArray parentFolder(const QByteArray& path)
{
    // "/a/b/" loses its trailing slash and is cut at the last one left, giving "/a". For "/a" that
    // slash is at 0, and the lower bound of 1 keeps "/" instead of an empty path.
    QByteArray parent = path;
    while (parent.size() > 1 && parent.endsWith('/'))
        parent.chop(1);
    parent.truncate(std::max<qsizetype>(parent.lastIndexOf('/'), 1));
    return parent;
}

LoadedPage missingPage(const URL& address, const QByteArray& path)
{
    LoadedPage page = generatedPage(
        address, 404, u"# "_qs + localPagesText("No such file") + u"\n\n"_qs + codeSpan(displayName(path)) + u'\n');
    // Publishing may create the file only under an extension that filePage would then show as
    // text, and only in a folder that can be written to.
    if (markdownExtensions().contains(pathExtension(address)) && isWritable(parentFolder(path)))
        page.allow.insert(u"PUT"_qs);
    return page;
}

LoadedPage folderPage(const URL& address, const QByteArray& path)
{
    // Without the final slash, a relative link "x.md" in the listing of "/a/docs" would resolve to
    // "/a/x.md" instead of "/a/docs/x.md".
    URL folder = address;
    if (!folder.path.endsWith(u'/'))
        folder.path += u'/';
    QString listing = folderListing(path);
    const qint64 length = listing.toUtf8().size();
    return localPage(folder, std::move(listing), u"text/markdown"_qs, length);
}

std::optional<QString> pictureType(const URL& address)
{
    const QString extension = pathExtension(address);
    if (extension.isEmpty())
        return std::nullopt;
    // Only the extension counts: it is put on a made-up file name and the file's contents are not
    // looked at.
    const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(u"picture."_qs + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || !type.name().startsWith(u"image/"))
        return std::nullopt;
    return type.name();
}

LoadedPage outlinePage(const URL& address, const QByteArray& bytes)
{
    OPML::Document document = OPML::parse(bytes);
    // The Markdown has to be made before the outlines are moved into the page. The byte count is
    // that of the file, not of the rendering.
    LoadedPage page = localPage(address, opmlMarkdown(document.title, document.outlines), u"text/x-opml"_qs, bytes.size());
    page.outlines = std::move(document.outlines);
    return page;
}

// Throws LocalFileError; an unreadable file gives none, for the 403 page.
std::optional<QByteArray> readShownFile(const QByteArray& path, qint64 maxBytes)
{
    try {
        return readLocalFile(path, maxBytes);
    } catch (const LocalFileError& error) {
        // A status needs only search permission on the folders above, so a file can pass
        // loadLocalPage's status check and still refuse to be read here.
        if (error.kind() == LocalFileError::Kind::read && isPermissionError(error.systemError()))
            return std::nullopt;
        throw;
    }
}

LoadedPage filePage(const URL& address, const QByteArray& path, const FileStatus& status)
{
    const QString extension = pathExtension(address);
    // Built once because three places below throw it: for something that is no regular file, for
    // source bytes that do not decode, and for an extension nothing here shows.
    const LoadError notShown = LoadError::notMarkdown(extension.isEmpty() ? u"?"_qs : extension, address);
    // Pipes, sockets and devices stop here, before any read: opening a pipe could block until
    // something writes to it.
    if (!status.isFile)
        throw notShown;
    if (const std::optional<QString> type = pictureType(address)) {
        // Pictures are not read: the page view loads them itself.
        return localPage(address, pictureSource(displayName(lastSegment(path)), address), *type, status.size);
    }
    if (extension == u"opml") {
        const std::optional<QByteArray> bytes = readShownFile(path, maxLocalPageBytes());
        return bytes ? outlinePage(address, *bytes) : unreadablePage(address, path);
    }
    if (extension == u"rss" || extension == u"atom" || extension == u"xml") {
        const std::optional<QByteArray> bytes = readShownFile(path, maxLocalPageBytes());
        if (!bytes)
            return unreadablePage(address, path);
        // The bytes have a say besides the extension, since "xml" may hold anything. A file that
        // is neither feed nor outline goes on to the code branch below and, if that takes it, is
        // read again under the smaller bound.
        const Feed::Kind kind = feedOrOutline(u"", extension, *bytes);
        if (kind == Feed::Kind::feed)
            return localPage(address, Feed::feedMarkdown(Feed::parseFeed(*bytes)), u"application/rss+xml"_qs,
                bytes->size());
        if (kind == Feed::Kind::outline)
            return outlinePage(address, *bytes);
    }
    const std::optional<QString> language = codeLanguage(QString(), address);
    // A source file of exactly 1048576 bytes is still shown; one byte more skips this branch and
    // ends as notShown, unless its extension is also a Markdown one.
    if (language && status.size <= maxCodeFileBytes) {
        const std::optional<QByteArray> bytes = readShownFile(path, maxCodeFileBytes);
        if (!bytes)
            return unreadablePage(address, path);
        const std::optional<QString> text = decodeText(*bytes, std::nullopt);
        if (!text)
            throw notShown;
        LoadedPage page = localPage(address, codeSource(*language, *text), u"text/plain"_qs, bytes->size());
        page.isCode = true;
        return page;
    }
    if (!markdownExtensions().contains(extension))
        throw notShown;
    // The ETag is taken before the read: a change in between makes a later
    // save a conflict, never a silent overwrite.
    const QString etag = etagOf(status);
    const std::optional<QByteArray> bytes = readShownFile(path, maxLocalPageBytes());
    if (!bytes)
        return unreadablePage(address, path);
    // The length is passed explicitly, so a zero byte in the file does not end the text early.
    LoadedPage page = localPage(address, decodeUTF8(std::string_view(bytes->constData(), size_t(bytes->size()))),
        extension == u"txt" ? u"text/plain"_qs : u"text/markdown"_qs, bytes->size());
    page.etag = etag;
    // A file that cannot be written still keeps its ETag, so changes to it are noticed although
    // the page does not offer PUT.
    if (isWritable(path))
        page.allow.insert(u"PUT"_qs);
    return page;
}

// New files get the permissions the user's programs give new files.
unsigned newFilePermissions()
{
    constexpr unsigned usualMask = 022;
    // umask() can report the mask only by setting a new one for the whole process, which would
    // affect files that other threads create meanwhile. Reading it from /proc changes nothing.
    QFile status(u"/proc/self/status"_qs);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The mask is octal: "0022" gives 0666 & ~022 = 0644, and "0077" gives 0600. Text
                // that does not parse falls back to the usual mask.
                const unsigned mask = line.sliced(6).trimmed().toUInt(&ok, 8);
                return 0666 & ~(ok ? mask : usualMask);
            }
        }
    }
    return 0666 & ~usualMask;
}

PageWriter::WriteError conflict()
{
    return PageWriter::WriteError::status(412, QString());
}

}  // namespace

const QSet<QString>& markdownExtensions()
{
    static const QSet<QString> extensions{u"md"_qs, u"markdown"_qs, u"mdown"_qs, u"mkd"_qs, u"txt"_qs};
    return extensions;
}

qint64 maxLocalPageBytes()
{
    return PageLoader::maxPageBody;
}

std::optional<QString> localETag(const URL& address)
{
    const std::optional<FileStatus> status = fileStatus(localPath(address));
    return status ? std::optional(etagOf(*status)) : std::nullopt;
}

LoadedPage loadLocalPage(const URL& address)
{
    const QByteArray path = localPath(address);
    int error = 0;
    const std::optional<FileStatus> status = fileStatus(path, &error);
    // Every failure that is not about permissions gives the 404 page, not just ENOENT: a path that
    // runs through a regular file ends there too.
    if (!status)
        return isPermissionError(error) ? unreadablePage(address, path) : missingPage(address, path);
    if (status->isFolder)
        return folderPage(address, path);
    return filePage(address, path, *status);
}

bool localFileChanged(const LoadedPage& page)
{
    if (!page.url.hasScheme(u"file"))
        return false;
    // A missing page has no ETag to compare, so the appearance of the file is the change.
    if (page.status == 404)
        return fileStatus(localPath(page.url)).has_value();
    // A file that has gone gives no ETag, which differs from the page's and counts as changed.
    // Pages loaded without an ETag, such as folders, pictures and code, report no change.
    return page.etag && localETag(page.url) != page.etag;
}

bool isPermissionDenied(const URL& address)
{
    int error = 0;
    return !fileStatus(localPath(address), &error) && isPermissionError(error);
}

std::optional<QString> saveLocalPage(const QString& text, const URL& address,
    const std::optional<QString>& expectedETag, bool isNew, FileVersionStore& versions, const FileWriter& write)
{
    const QByteArray path = localPath(address);
    // A link is written through: its target gets the text, the link stays.
    QByteArray target = path;
    // lstat describes the link itself, where stat would follow it. Without the resolved path, a
    // writer that renames a new file into place would replace the link with a plain file.
    struct stat link {};
    if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const std::optional<QByteArray> resolved = resolvedPath(path);
        if (!resolved)
            throw LocalFileError::brokenLink(path);
        target = *resolved;
    }
    int error = 0;
    const std::optional<FileStatus> status = fileStatus(target, &error);
    // Only ENOENT means that the file may be created; after any other error it is unknown whether
    // something is there.
    if (!status && error != ENOENT)
        throw LocalFileError::read(target, error);
    if (status && isNew)
        throw conflict();
    // These are the values for a new file, with no owner or group to restore; an existing file
    // replaces them with its own below.
    std::optional<FileOwnership> ownership = FileOwnership{newFilePermissions(), std::nullopt, std::nullopt};
    std::optional<URL> kept;
    if (status) {
        if (!status->isFile)
            throw LocalFileError::read(target, EISDIR);
        if (expectedETag && etagOf(*status) != *expectedETag)
            throw conflict();
        // Checked explicitly because renaming a new file over this one needs write permission on
        // the folder only, so a read-only file would not stop it.
        if (!isWritable(target))
            throw LocalFileError::readOnly(target);
        ownership = FileOwnership{status->permissions, status->owner, status->group};
        kept = versions.keep(target);
    }
    const QString name = QFile::decodeName(target);
    std::optional<FileWriteError> failure;
    // A name whose bytes do not survive the trip through QString would make the write go to a
    // different file. It fails with EILSEQ instead, through the same path that drops the kept
    // version.
    if (QFile::encodeName(name) != target)
        failure = FileWriteError{FileWriteError::Kind::createTemporary, EILSEQ, displayName(target)};
    else
        failure = write ? write(text.toUtf8(), name, ownership) : writeAtomically(text.toUtf8(), name, ownership);
    if (failure) {
        // The file holds what it held: the version of it would only repeat it.
        if (kept)
            versions.drop(*kept);
        throw LocalFileError::write(*failure);
    }
    // The status is read anew because the write changed time and size. None here does not mean
    // failure: the text is saved, only its new ETag is unknown.
    const std::optional<FileStatus> written = fileStatus(target);
    return written ? std::optional(etagOf(*written)) : std::nullopt;
}

}  // namespace verrin
