/*
 * Converts between local file addresses and short texts that start at a named folder. filePlaces
 * builds the roots with their links resolved, and an address is resolved the same way before the
 * two are compared segment by segment, so a file reached through a link is still found under its
 * root. placePath writes the text only when each name would survive being read back, and
 * fileURLFromPlacePath reads it by matching the leading names.
 */
#include "Verrin/editing/FilePlaces.h"

#include "Verrin/editing/LocalFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace verrin {

namespace {

// The spaces are for display only; reading splits at the bare "›" and trims, so "Home›notes" works
// as well.
constexpr QStringView separator = u" › ";

// Works on the text alone, without looking at the disk: "/a/./b/../c/" gives "a" and "c". A ".."
// with nothing before it is dropped, so the result never climbs above the root.
QList<QByteArray> segments(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts;
}

std::optional<FilePlace> placeAt(const QString& folder, QString name)
{
    // The root is stored resolved because filePlace compares it with resolved components; a home
    // folder behind a link would otherwise hold none of its own files.
    const std::optional<QByteArray> resolved = resolvedPath(QFile::encodeName(folder));
    if (!resolved)
        return std::nullopt;
    return FilePlace{fileAddress(*resolved, true), {std::move(name)}};
}

// Whole segments are compared, so "/home/a" is no prefix of "/home/ab". The size test must come
// first, since std::equal reads as many elements of `path` as `prefix` has.
bool startsWith(const QList<QByteArray>& path, const QList<QByteArray>& prefix)
{
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

QList<FilePlace> filePlaces()
{
    QList<FilePlace> places;
    std::optional<FilePlace> home = placeAt(QDir::homePath(), QCoreApplication::translate("FilePlaces", "Home"));
    // A home folder that is the root (a system account's) would claim every file.
    if (home && home->folder.path == u"/")
        home.reset();
    if (home)
        places.append(*home);
    // Qt returns an empty string when it can't determine the location; there is no documents place
    // then.
    const QString documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const std::optional<FilePlace> documents
        = documentsFolder.isEmpty() ? std::nullopt
                                    : placeAt(documentsFolder, QCoreApplication::translate("FilePlaces", "Documents"));
    // Documents inside the home folder are reached through it already.
    if (documents && (!home || !startsWith(segments(localPath(documents->folder)), segments(localPath(home->folder)))))
        places.append(*documents);
    return places;
}

QList<QByteArray> resolvedPathComponents(const URL& fileAddress)
{
    // The deepest part of the path that exists is resolved; what follows it
    // is taken as written.
    QList<QByteArray> rest;
    QList<QByteArray> path = segments(localPath(fileAddress));
    while (true) {
        const std::optional<QByteArray> resolved = resolvedPath('/' + path.join('/'));
        if (resolved) {
            QList<QByteArray> components = segments(*resolved);
            // `rest` was filled from the end of the path, so it is read backwards. If only
            // "/home/a" exists, "/home/a/new/x.md" leaves "x.md", "new" in it, and they are
            // appended as "new", "x.md".
            for (auto part = rest.crbegin(); part != rest.crend(); ++part)
                components.append(*part);
            return components;
        }
        if (path.isEmpty())
            return rest;
        rest.append(path.takeLast());
    }
}

std::optional<FilePlace> filePlace(const URL& address, const QList<FilePlace>& places)
{
    if (!address.hasScheme(u"file"))
        return std::nullopt;
    const QList<QByteArray> components = resolvedPathComponents(address);
    std::optional<FilePlace> innermost;
    // Below zero, so that a place at the root, which has no segments, can still be chosen. Of two
    // places with equal depth the earlier one stays.
    qsizetype depth = -1;
    for (const FilePlace& place : places) {
        const QList<QByteArray> root = segments(localPath(place.folder));
        if (startsWith(components, root) && root.size() > depth) {
            innermost = place;
            depth = root.size();
        }
    }
    return innermost;
}

std::optional<QString> placePath(const URL& address, const QList<FilePlace>& places)
{
    const std::optional<FilePlace> place = filePlace(address, places);
    if (!place)
        return std::nullopt;
    const QList<QByteArray> components = resolvedPathComponents(address);
    const qsizetype depth = segments(localPath(place->folder)).size();
    // The place's own folder has nothing left to show below its name.
    if (components.size() <= depth)
        return std::nullopt;
    QStringList parts = place->names;
    for (const QByteArray& component : components.sliced(depth)) {
        // Bytes that are not valid UTF-8 don't come back the same, a "›" in a name would split it
        // in two, and spaces at its ends would be trimmed away.
        const QString name = displayName(component);
        // A name the field could not give back is shown as its address.
        if (name.toUtf8() != component || name.contains(u'›') || name.trimmed() != name)
            return std::nullopt;
        parts.append(name);
    }
    return parts.join(separator);
}

std::optional<URL> fileURLFromPlacePath(QStringView text, const QList<FilePlace>& places)
{
    QStringList parts;
    for (const QStringView part : text.split(u'›'))
        parts.append(part.toString().trimmed());
    if (parts.size() < 2)
        return std::nullopt;
    for (const FilePlace& place : places) {
        // At least one part must follow the place's names, so "Home" followed by nothing never
        // matches. The first place whose names fit is used.
        if (parts.size() <= place.names.size() || parts.mid(0, place.names.size()) != place.names)
            continue;
        QByteArray path = localPath(place.folder);
        for (const QString& part : parts.sliced(place.names.size())) {
            // Such a part ends the whole search instead of moving on to the next place. A "/" or
            // ".." could lead to a different folder than the text shows, and a null character
            // would end the path early in system calls.
            if (part.isEmpty() || part == u"." || part == u".." || part.contains(u'/') || part.contains(QChar(0)))
                return std::nullopt;
            if (!path.endsWith('/'))
                path += '/';
            path += part.toUtf8();
        }
        // The file is not looked up, so the text may also name one that doesn't exist yet.
        return fileAddress(path);
    }
    return std::nullopt;
}

}  // namespace verrin
