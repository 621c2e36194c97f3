/*
 * Exercises reading local files as pages and saving them back. Loading gives a page whose ETag
 * stands for the state of the file that was read, and whose allowed methods say whether it can be
 * saved. Saving compares that ETag with the file, writes the new text and keeps the text it
 * replaced in a FileVersionStore. FilesRig holds the files and their versions in two temporary
 * folders and turns the outcome of a save, returned or thrown, into a Saved value. Tests that
 * depend on permissions or a full disk first ask a support function for the right surroundings.
 */
#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/editing/PageWriter.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace verrin;
using namespace verrin::test;

namespace {

URL fileURL(const QString& path)
{
    return fileAddress(QFile::encodeName(path));
}

// Empty when the page loads. Only a LoadError is caught, so an exception of any other type still
// fails the test.
std::optional<LoadError> loadError(const URL& address)
{
    try {
        loadLocalPage(address);
    } catch (const LoadError& error) {
        return error;
    }
    return std::nullopt;
}

// A file that cannot be opened gives a text of its own, so it is not mistaken for an empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

unsigned permissionsOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    // The mask keeps the permission bits and drops the file type stored in the same number. When
    // stat() fails, the zeroed structure gives 0.
    return status.st_mode & 07777;
}

// Sets a file's modification time, to the nanosecond.
void setModified(const QString& path, qint64 nanoseconds)
{
    // UTIME_OMIT leaves the access time alone. The modification time is split into seconds and the
    // rest: 1'700'000'000'123'456'789 becomes 1'700'000'000 s and 123'456'789 ns.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// What a save gives: the ETag, or its failure.
struct Saved {
    // save() sets at most one of these three. Keeping the refusal over a changed file apart from
    // file errors lets a test tell which of the two stopped the save.
    std::optional<QString> etag;
    std::optional<PageWriter::WriteError> conflict;
    std::optional<LocalFileError> error;
};

// A folder of files with a version store of its own beside it.
struct FilesRig {
    // Versions go to a second folder, so they do not turn up among the files being tested. The
    // store takes its path from that folder and is therefore declared after it.
    TempFolder folder;
    TempFolder data;
    FileVersionStore versions{data.file(u"Versions"_qs)};

    QString path(const QString& name) const { return folder.file(name); }
    URL url(const QString& name) const { return fileURL(path(name)); }

    // An empty writer leaves the writing to saveLocalPage(); a test passes its own to make the
    // write fail. Exceptions of other types are let through and fail the test.
    Saved save(const QString& text, const QString& name, std::optional<QString> etag, bool isNew = false,
        const FileWriter& write = {})
    {
        try {
            return {saveLocalPage(text, url(name), etag, isNew, versions, write), {}, {}};
        } catch (const PageWriter::WriteError& conflict) {
            return {{}, conflict, {}};
        } catch (const LocalFileError& error) {
            return {{}, {}, error};
        }
    }
};

constexpr char rss[] = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title><item><title>One</title>"
                       "<link>https://a.test/1</link></item></channel></rss>";
constexpr char opml[] = "<?xml version=\"1.0\"?><opml version=\"2.0\"><head><title>Links</title></head><body>"
                        "<outline text=\"A\" type=\"link\" url=\"https://a.test/\"/></body></opml>";

}  // namespace

TEST(LocalPages, EachKindOfFileBecomesItsPage)
{
    FilesRig rig;
    // The extension decides first, whatever its case. An .xml file is also judged by its content:
    // a feed becomes a page with its title as the heading, other XML is shown as code. A byte that
    // is not UTF-8 becomes U+FFFD. The fence around code is longer than the longest run of
    // backticks inside, so script.py with four of them gets five.
    const struct {
        QString name;
        QByteArray bytes;
        QString contentType;
        bool isCode;
        // An ETag and the right to PUT go together. Markdown and plain text can be saved back;
        // code and feeds are shown in a converted form and cannot.
        bool hasETag;
        QString sourceStart;
    } cases[] = {
        {u"notes.MD"_qs, "# Notes\n", u"text/markdown"_qs, false, true, u"# Notes\n"_qs},
        {u"notes.txt"_qs, "plain\n", u"text/plain"_qs, false, true, u"plain\n"_qs},
        {u"broken.md"_qs, "caf\xff\n", u"text/markdown"_qs, false, true, u"caf\uFFFD\n"_qs},
        {u"script.py"_qs, "x = 1\n    ````\n", u"text/plain"_qs, true, false, u"`````python\nx = 1\n"_qs},
        {u"plain.py"_qs, "x = 1\n", u"text/plain"_qs, true, false, u"```python\n"_qs},
        {u"config.xml"_qs, "<config/>\n", u"text/plain"_qs, true, false, u"```"_qs},
        {u"news.xml"_qs, rss, u"application/rss+xml"_qs, false, false, u"# News"_qs},
        {u"links.opml"_qs, opml, u"text/x-opml"_qs, false, false, u"# Links"_qs},
    };
    for (const auto& test : cases) {
        rig.folder.write(test.name, test.bytes);
        const LoadedPage page = loadLocalPage(rig.url(test.name));
        EXPECT_EQ(page.url, rig.url(test.name)) << test.name.toStdString();
        EXPECT_EQ(page.requestedURL, page.url);
        EXPECT_EQ(page.status, 200) << test.name.toStdString();
        EXPECT_EQ(page.contentType, test.contentType) << test.name.toStdString();
        EXPECT_EQ(page.isCode, test.isCode) << test.name.toStdString();
        EXPECT_EQ(page.etag.has_value(), test.hasETag) << test.name.toStdString();
        // The count is of the file's bytes, not of the page's source, which differs once a fence
        // is added or a feed is converted.
        EXPECT_EQ(page.byteCount, test.bytes.size()) << test.name.toStdString();
        EXPECT_TRUE(page.source.startsWith(test.sourceStart)) << test.name.toStdString() << ": "
                                                               << page.source.toStdString();
        EXPECT_EQ(page.allow.contains(u"PUT"_qs), test.hasETag) << test.name.toStdString();
        EXPECT_EQ(page.outlines.has_value(), test.name.endsWith(u".opml")) << test.name.toStdString();
    }
}

TEST(LocalPages, PicturesAreShownWithoutBeingRead)
{
    FilesRig rig;
    // These bytes are no picture, so the type can only come from the name. The name also holds
    // brackets, a line break and a "#", which Markdown would otherwise take as markup.
    rig.folder.write(u"photo [1]\n# x.png"_qs, QByteArray(1234, 'p'));
    const URL address = rig.url(u"photo [1]\n# x.png"_qs);
    const LoadedPage page = loadLocalPage(address);
    EXPECT_EQ(page.contentType, u"image/png"_qs);
    EXPECT_EQ(page.byteCount, 1234);
    // The name stays the picture's description, its line break and all.
    const MarkdownDocument document = MarkdownParser::parse(page.source, MarkdownParser::Macros::expand);
    ASSERT_EQ(document.blocks.size(), 1u);
    const auto* paragraph = document.blocks[0].as<Block::Paragraph>();
    ASSERT_TRUE(paragraph);
    ASSERT_EQ(paragraph->inlines.size(), 1u);
    const auto* picture = paragraph->inlines[0].as<Inline::Image>();
    ASSERT_TRUE(picture);
    // The line break appears as U+FFFD in the description, while the image's address still leads
    // to the exact file name.
    EXPECT_EQ(picture->alt, u"photo [1]\uFFFD# x.png"_qs);
    EXPECT_EQ(*URL::parse(picture->source), address);
}

TEST(LocalPages, WhatIsNotShownFailsWithItsExtension)
{
    FilesRig rig;
    rig.folder.write(u"README"_qs, "text");
    rig.folder.write(u"archive.zip"_qs, "PK");
    // One byte above the limit, to test the limit itself.
    rig.folder.write(u"huge.py"_qs, QByteArray(maxCodeFileBytes + 1, 'x'));
    // The length is given because the constructor would otherwise stop at the zero byte, and that
    // byte is what marks the file as binary.
    rig.folder.write(u"binary.py"_qs, QByteArray("x\0y", 3));
    // Opening a pipe for reading blocks until something opens it for writing, so the loader has to
    // notice the kind of file beforehand, although the name ends in .md.
    ASSERT_EQ(::mkfifo(QFile::encodeName(rig.path(u"pipe.md"_qs)).constData(), 0600), 0);
    // The error carries the extension to show, or "?" for a name without one.
    const struct {
        QString name;
        QString shown;
    } cases[] = {{u"README"_qs, u"?"_qs}, {u"archive.zip"_qs, u"zip"_qs}, {u"huge.py"_qs, u"py"_qs},
        {u"binary.py"_qs, u"py"_qs}, {u"pipe.md"_qs, u"md"_qs}};
    for (const auto& test : cases) {
        const std::optional<LoadError> error = loadError(rig.url(test.name));
        ASSERT_TRUE(error) << test.name.toStdString();
        EXPECT_EQ(error->kind(), LoadError::Kind::notMarkdown);
        EXPECT_EQ(error->contentType(), test.shown) << test.name.toStdString();
    }
}

TEST(LocalPages, FoldersMissingFilesAndTheirAddresses)
{
    FilesRig rig;
    QDir(rig.folder.path()).mkdir(u"sub"_qs);
    // The address is asked for without a final "/" and comes back with one, as both the page's
    // address and the requested one, so that links in the listing resolve inside the folder.
    const LoadedPage folder = loadLocalPage(rig.url(u"sub"_qs));
    EXPECT_TRUE(folder.url.path.endsWith(u"/sub/"));
    EXPECT_EQ(folder.requestedURL, folder.url);
    EXPECT_EQ(folder.contentType, u"text/markdown"_qs);
    EXPECT_EQ(folder.byteCount, folder.source.toUtf8().size());
    EXPECT_EQ(folder.source, u"# sub\n\n*No Markdown files here.*\n"_qs);

    // A missing file still gives a page instead of an exception, and its allowed methods say
    // whether a new file may be saved there.
    const LoadedPage missing = loadLocalPage(rig.url(u"new.md"_qs));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.allow, (QSet<QString>{u"GET"_qs, u"PUT"_qs}));
    EXPECT_TRUE(missing.source.startsWith(u"# No such file\n\n`"_qs));
    // PUT is missing for a picture's name, and also for a file whose folder does not exist yet.
    EXPECT_EQ(loadLocalPage(rig.url(u"new.png"_qs)).allow, QSet<QString>{u"GET"_qs});
    EXPECT_EQ(loadLocalPage(rig.url(u"nowhere/new.md"_qs)).allow, QSet<QString>{u"GET"_qs});
}

TEST(LocalPages, PermissionsDecideWhatMayBeReadAndWritten)
{
    // Permission bits do not hold back the superuser, so this test needs an ordinary user. When
    // the call returns true, nothing is left to do in this process.
    if (ranUnprivileged())
        return;
    FilesRig rig;
    rig.folder.write(u"read-only.md"_qs, "# Mine\n");
    rig.folder.write(u"secret.md"_qs, "# Secret\n");
    QDir(rig.folder.path()).mkdir(u"closed"_qs);
    rig.folder.write(u"closed/inside.md"_qs, "# Inside\n");
    ::chmod(QFile::encodeName(rig.path(u"read-only.md"_qs)).constData(), 0444);
    ::chmod(QFile::encodeName(rig.path(u"secret.md"_qs)).constData(), 0);
    ::chmod(QFile::encodeName(rig.path(u"closed"_qs)).constData(), 0);

    const LoadedPage readOnly = loadLocalPage(rig.url(u"read-only.md"_qs));
    EXPECT_EQ(readOnly.status, 200);
    EXPECT_EQ(readOnly.allow, QSet<QString>{u"GET"_qs});
    // The status of secret.md can still be read, only its content cannot, while inside.md lies in
    // a folder that may not even be searched. Both give a 403 page, but isPermissionDenied() holds
    // for the second alone.
    for (const QString& name : {u"secret.md"_qs, u"closed/inside.md"_qs}) {
        const LoadedPage page = loadLocalPage(rig.url(name));
        EXPECT_EQ(page.status, 403) << name.toStdString();
        EXPECT_TRUE(page.source.startsWith(u"# Verrin can't read this file\n\n`"_qs)) << page.source.toStdString();
        EXPECT_EQ(isPermissionDenied(rig.url(name)), name.startsWith(u"closed")) << name.toStdString();
    }

    // A read-only file is not replaced, though its folder would allow it.
    const Saved saved = rig.save(u"# Changed\n"_qs, u"read-only.md"_qs, readOnly.etag);
    ASSERT_TRUE(saved.error);
    EXPECT_EQ(saved.error->kind(), LocalFileError::Kind::readOnly);
    EXPECT_EQ(contents(rig.path(u"read-only.md"_qs)), "# Mine\n");
    // A refused save leaves no version behind. The closed folder is opened again afterwards,
    // because otherwise the temporary folder could not be emptied.
    EXPECT_TRUE(rig.versions.versions(rig.url(u"read-only.md"_qs)).isEmpty());
    ::chmod(QFile::encodeName(rig.path(u"closed"_qs)).constData(), 0700);
}

TEST(LocalPages, ASaveNeverOverwritesAFileChangedSinceItWasRead)
{
    FilesRig rig;
    const QString name = u"page.md"_qs;
    // Each change is harder to notice than the one before: first the size differs, then only the
    // modification time, and at last neither of the two.
    const struct {
        const char* change;
        std::function<void(const QString& path)> apply;
    } changes[] = {
        {"text added", [](const QString& path) {
             QFile file(path);
             file.open(QIODevice::Append);
             file.write("more\n");
         }},
        {"rewritten to the same size a nanosecond later", [](const QString& path) {
             // "# Page" and "# Othe" with their line breaks are both 7 bytes, and the time moves
             // by a single nanosecond, so a comparison of sizes or of whole seconds would miss the
             // change. The file must be closed before its time is set, as writing the buffered
             // bytes later would change it again.
             const std::optional<FileStatus> before = fileStatus(QFile::encodeName(path));
             QFile file(path);
             file.open(QIODevice::ReadWrite);
             file.write("# Othe\n");
             file.close();
             setModified(path, before->modified + 1);
         }},
        {"replaced by another file of the same size and time", [](const QString& path) {
             // The new file takes over the size and the time of the old one and is then renamed
             // onto its path. Something beyond those two values has to give it away.
             const std::optional<FileStatus> before = fileStatus(QFile::encodeName(path));
             const QString other = path + u".other"_qs;
             QFile file(other);
             file.open(QIODevice::WriteOnly);
             file.write("# Othe\n");
             file.close();
             setModified(other, before->modified);
             ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData());
         }},
    };
    for (const auto& test : changes) {
        // The file is written anew for each case, so each page is loaded from the same text with a
        // fresh ETag.
        rig.folder.write(name, "# Page\n");
        const LoadedPage page = loadLocalPage(rig.url(name));
        EXPECT_FALSE(localFileChanged(page));
        test.apply(rig.path(name));
        EXPECT_TRUE(localFileChanged(page)) << test.change;
        const QByteArray changed = contents(rig.path(name));
        const Saved saved = rig.save(u"# Mine\n"_qs, name, page.etag);
        ASSERT_TRUE(saved.conflict) << test.change;
        // The same status a web server gives when a conditional request finds that the page has
        // changed.
        EXPECT_EQ(saved.conflict->statusCode(), 412);
        EXPECT_EQ(saved.conflict->localizedDescription(),
            u"The page was changed by someone else (or already exists). Reload before publishing."_qs);
        EXPECT_EQ(contents(rig.path(name)), changed) << test.change;
        // The rig is shared by all cases, so an empty list means that none of the refused saves so
        // far has stored a version.
        EXPECT_TRUE(rig.versions.versions(rig.url(name)).isEmpty()) << test.change;
    }
    // The user's choice: without an ETag the file is overwritten, its text kept as a version.
    const QByteArray theirs = contents(rig.path(name));
    const Saved overwritten = rig.save(u"# Mine\n"_qs, name, std::nullopt);
    ASSERT_TRUE(overwritten.etag);
    EXPECT_EQ(contents(rig.path(name)), "# Mine\n");
    const QList<FileVersion> versions = rig.versions.versions(rig.url(name));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(contents(QFile::decodeName(localPath(versions[0].url))), theirs);
}

TEST(LocalPages, SavesAndTheirETags)
{
    FilesRig rig;
    rig.folder.write(u"page.md"_qs, "# Page\n");
    const LoadedPage page = loadLocalPage(rig.url(u"page.md"_qs));
    const Saved saved = rig.save(u"# Page\n\nMore.\n"_qs, u"page.md"_qs, page.etag);
    ASSERT_TRUE(saved.etag);
    const LoadedPage reloaded = loadLocalPage(rig.url(u"page.md"_qs));
    // A save returns the ETag of the file as written, so the next save can use it without loading
    // the page again.
    EXPECT_EQ(reloaded.etag, saved.etag);
    EXPECT_EQ(reloaded.source, u"# Page\n\nMore.\n"_qs);
    EXPECT_FALSE(QFile::exists(rig.path(u"page.md.tmp"_qs)));

    // A new page never replaces a file, and may create its folders.
    const Saved again = rig.save(u"# New\n"_qs, u"page.md"_qs, std::nullopt, true);
    // With isNew set, a missing ETag does not mean overwriting: the file must not exist, and
    // finding one is a conflict.
    ASSERT_TRUE(again.conflict);
    EXPECT_EQ(contents(rig.path(u"page.md"_qs)), "# Page\n\nMore.\n");
    const Saved created = rig.save(u"# Deep\n"_qs, u"a/b/deep.md"_qs, std::nullopt, true);
    ASSERT_TRUE(created.etag);
    EXPECT_EQ(contents(rig.path(u"a/b/deep.md"_qs)), "# Deep\n");
    // New files get the usual permissions of the user's files, not those
    // of a private state file.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(rig.save(u"# Shared\n"_qs, u"shared.md"_qs, std::nullopt, true).etag);
    ::umask(mask);
    EXPECT_EQ(permissionsOf(rig.path(u"shared.md"_qs)), 0640u);
}

TEST(LocalPages, ASaveWritesThroughALinkAndKeepsThePermissions)
{
    FilesRig rig;
    QDir(rig.folder.path()).mkdir(u"real"_qs);
    rig.folder.write(u"real/target.md"_qs, "# Target\n");
    ::chmod(QFile::encodeName(rig.path(u"real/target.md"_qs)).constData(), 0640);
    // The link's target is relative and is looked up from the folder holding the link.
    ASSERT_EQ(::symlink("real/target.md", QFile::encodeName(rig.path(u"link.md"_qs)).constData()), 0);

    const LoadedPage page = loadLocalPage(rig.url(u"link.md"_qs));
    EXPECT_EQ(page.source, u"# Target\n"_qs);
    // Renaming a new file onto link.md would replace the link itself, so the save has to follow it
    // first and write beside the target. The target's mode of 0640 must also carry over to the new
    // content.
    const Saved saved = rig.save(u"# Changed\n"_qs, u"link.md"_qs, page.etag);
    ASSERT_TRUE(saved.etag) << (saved.error ? saved.error->localizedDescription().toStdString() : "conflict");
    EXPECT_TRUE(QFileInfo(rig.path(u"link.md"_qs)).isSymLink());
    EXPECT_EQ(contents(rig.path(u"real/target.md"_qs)), "# Changed\n");
    EXPECT_EQ(permissionsOf(rig.path(u"real/target.md"_qs)), 0640u);
    // The version belongs to the file, whichever name reached it.
    EXPECT_EQ(rig.versions.versions(rig.url(u"real/target.md"_qs)).size(), 1);

    ASSERT_EQ(::symlink("gone.md", QFile::encodeName(rig.path(u"dangling.md"_qs)).constData()), 0);
    // The target is missing, so there is no file to write through to. The save reports this
    // instead of creating gone.md or replacing the link.
    const Saved dangling = rig.save(u"# X\n"_qs, u"dangling.md"_qs, std::nullopt);
    ASSERT_TRUE(dangling.error);
    EXPECT_EQ(dangling.error->kind(), LocalFileError::Kind::brokenLink);
}

TEST(LocalPages, AFullDiskLeavesTheFileAsItWas)
{
    // Used with a real small disk and with a writer that only pretends to be full. The 20 KiB file
    // fits on a disk of 48 KiB, while the 60 KiB text does not fit even by itself.
    const auto check = [](FilesRig& rig, const QString& folder, const FileWriter& write) {
        const QString path = folder + u"/page.md"_qs;
        const QByteArray old(20 * 1024, 'o');
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
        file.close();
        const LoadedPage page = loadLocalPage(fileURL(path));
        Saved saved;
        // Called directly, since rig.save() builds its addresses inside the rig's own folder and
        // the page may lie on another disk.
        try {
            saved.etag = saveLocalPage(QString(60 * 1024, u'n'), fileURL(path), page.etag, false, rig.versions, write);
        } catch (const LocalFileError& error) {
            saved.error = error;
        }
        ASSERT_TRUE(saved.error) << "a write that found no room was reported as saved";
        EXPECT_EQ(saved.error->kind(), LocalFileError::Kind::write);
        EXPECT_EQ(saved.error->systemError(), ENOSPC);
        EXPECT_EQ(contents(path), old);
        // Hidden files are listed too, so a half-written temporary file would show whatever its
        // name.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"page.md"_qs});
        // The version of a save that did not happen would only repeat the file.
        EXPECT_TRUE(rig.versions.versions(fileURL(path)).isEmpty());
    };
    // With a small disk at hand the check runs on it. Otherwise the test asks to be run on one,
    // and only when that cannot be done does the writer further down take its place.
    if (const std::optional<QString> disk = smallDiskFolder()) {
        FilesRig rig;
        check(rig, *disk, {});
        return;
    }
    if (ranOnSmallDisk(48 * 1024))
        return;
    // No disk can be mounted here: the write fails as a full disk's would.
    FilesRig rig;
    // This writer touches nothing and returns the error of a full disk, which saveLocalPage() must
    // pass on as a LocalFileError.
    check(rig, rig.folder.path(), [](const QByteArray&, const QString& path, const std::optional<FileOwnership>&) {
        return std::optional(FileWriteError{FileWriteError::Kind::write, ENOSPC, path});
    });
}

TEST(LocalPages, VersionsAreKeptAndPutBack)
{
    FilesRig rig;
    const QString name = u"page.md"_qs;
    rig.folder.write(name, "# One\n");
    setModified(rig.path(name), 1'700'000'000'123'456'789);
    // The page is loaded again before each save, because the previous save has changed the file
    // and so its ETag.
    for (const QString& text : {u"# Two\n"_qs, u"# Three\n"_qs})
        ASSERT_TRUE(rig.save(text, name, loadLocalPage(rig.url(name)).etag).etag);
    QList<FileVersion> versions = rig.versions.versions(rig.url(name));
    // Each save keeps the text it replaces, newest first: writing Two keeps One, and writing Three
    // keeps Two. Three itself is only in the file.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(contents(QFile::decodeName(localPath(versions[0].url))), "# Two\n");
    EXPECT_EQ(contents(QFile::decodeName(localPath(versions[1].url))), "# One\n");
    // A version carries the modification time of the file it was taken from, here to the
    // millisecond: of 123'456'789 ns, 123 ms remain.
    EXPECT_EQ(versions[1].date, QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc()));
    // A version is readable as a page of its own, and private to the user.
    EXPECT_EQ(loadLocalPage(versions[1].url).source, u"# One\n"_qs);
    EXPECT_EQ(permissionsOf(QFile::decodeName(localPath(versions[1].url))), 0600u);
    EXPECT_EQ(permissionsOf(rig.versions.folder()), 0700u);

    // Putting the first back keeps the present text as a version in turn.
    const QString first = QString::fromUtf8(contents(QFile::decodeName(localPath(versions[1].url))));
    ASSERT_TRUE(rig.save(first, name, loadLocalPage(rig.url(name)).etag).etag);
    EXPECT_EQ(contents(rig.path(name)), "# One\n");
    versions = rig.versions.versions(rig.url(name));
    ASSERT_EQ(versions.size(), 3);
    EXPECT_EQ(contents(QFile::decodeName(localPath(versions[0].url))), "# Three\n");

    // Another file has versions of its own; a file without any has none.
    rig.folder.write(u"other.md"_qs, "# Other\n");
    EXPECT_TRUE(rig.versions.versions(rig.url(u"other.md"_qs)).isEmpty());
    EXPECT_TRUE(rig.versions.versions(rig.url(u"nowhere.md"_qs)).isEmpty());
}

TEST(LocalPages, VersionsStayWithinTheirCountAndSize)
{
    FilesRig rig;
    // Limits of five versions and 10 KiB for this store, small enough to reach both quickly.
    FileVersionStore small(rig.data.file(u"Small"_qs), {5, 10 * 1024});
    const QString name = u"page.md"_qs;
    rig.folder.write(name, "0\n");
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(saveLocalPage(QString::number(i) + u'\n', rig.url(name), std::nullopt, false, small));
    QList<FileVersion> versions = small.versions(rig.url(name));
    // The eight saves replace the texts 0 to 7. The newest five of these, 7 down to 3, are kept,
    // and 8 is in the file.
    ASSERT_EQ(versions.size(), 5);
    EXPECT_EQ(contents(QFile::decodeName(localPath(versions.first().url))), "7\n");
    EXPECT_EQ(contents(QFile::decodeName(localPath(versions.last().url))), "3\n");

    // Two of 4 KiB and one of 6 KiB pass 10 KiB: the oldest go first.
    for (const int kib : {4, 4, 6})
        ASSERT_TRUE(saveLocalPage(QString(kib * 1024, u'x'), rig.url(name), std::nullopt, false, small));
    versions = small.versions(rig.url(name));
    qint64 total = 0;
    for (const FileVersion& version : versions)
        total += QFileInfo(QFile::decodeName(localPath(version.url))).size();
    EXPECT_LE(total, 10 * 1024);
    // The 6 KiB text is the file itself by now, so the newest version is the 4 KiB text it
    // replaced.
    EXPECT_EQ(QFileInfo(QFile::decodeName(localPath(versions.first().url))).size(), 4 * 1024);
    // A file larger than the whole allowance gets no version, and is still saved.
    const qsizetype before = versions.size();
    // Written without a save, so no version is made yet. The next save replaces these 11 KiB,
    // which exceed the store's 10 KiB on their own.
    rig.folder.write(name, QByteArray(11 * 1024, 'y'));
    ASSERT_TRUE(saveLocalPage(u"short\n"_qs, rig.url(name), std::nullopt, false, small));
    EXPECT_EQ(small.versions(rig.url(name)).size(), before);
    EXPECT_EQ(contents(rig.path(name)), "short\n");
}

TEST(LocalPages, AMissingPageNoticesItsFileAppearing)
{
    FilesRig rig;
    const LoadedPage missing = loadLocalPage(rig.url(u"later.md"_qs));
    // The page was loaded while there was no file, and that still holds. Once a file appears at
    // the address, the page counts as changed.
    EXPECT_FALSE(localFileChanged(missing));
    rig.folder.write(u"later.md"_qs, "# Later\n");
    EXPECT_TRUE(localFileChanged(missing));
    // A 404 page from the web has no file to compare with, so it is not reported as changed.
    LoadedPage web;
    web.url = *URL::parse(u"https://a.test/later.md"_qs);
    web.status = 404;
    EXPECT_FALSE(localFileChanged(web));
}
