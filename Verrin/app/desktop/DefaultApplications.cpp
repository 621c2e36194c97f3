/*
 * Finds the application for an address and starts it. The address becomes a MIME type or a scheme
 * handler type, a desktop tool answers with a .desktop file name, and the application folders are
 * searched for that file to read its name, icon or command line. Lookups that ask a tool block the
 * calling thread until it answers or its time runs out. The default browser's name is instead
 * fetched on a worker and kept in one watcher, which defaultBrowserName and
 * whenDefaultBrowserNameKnown share. Failure shows as an empty optional or false.
 */
#include "Verrin/app/desktop/DefaultApplications.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>

#include <algorithm>

namespace verrin {
namespace {

// xdg-settings and xdg-mime are shell scripts that answer at once; one that
// hangs (a broken desktop configuration) must not hold the program up.
constexpr int toolTimeoutMilliseconds = 2000;
// Off the GUI thread nothing waits on the answer, and a busy machine takes
// seconds for the dozen processes each script starts.
constexpr int patientToolTimeoutMilliseconds = 30000;
// A .desktop file is a few kilobytes; a larger one is not read.
constexpr qint64 maxDesktopFileSize = 256 * 1024;
// A command line of more arguments than this is no application's.
constexpr qsizetype maxExecArguments = 256;

// The scheme handler must stay in front: feedReaderApplications asks for the desktop's own choice
// by the first entry.
const QStringList feedTypes{u"x-scheme-handler/feed"_qs, u"application/rss+xml"_qs, u"application/atom+xml"_qs};
// The program's own .desktop file, never offered as a feed reader.
const QString ownDesktopFile = QStringLiteral("verrin.desktop");

std::optional<QString> toolAnswer(const QString& program, const QStringList& arguments, ToolWait wait)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(path, arguments, QIODevice::ReadOnly);
    // This is false as well when the tool could not be started. After a kill the second wait lets
    // the child end before the QProcess is destroyed.
    if (!process.waitForFinished(wait == ToolWait::patient ? patientToolTimeoutMilliseconds : toolTimeoutMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // Only a bare file name counts as an answer: "reader.desktop" passes, while an empty line or
    // "apps/reader.desktop" gives none.
    if (answer.isEmpty() || !answer.endsWith(u".desktop"_qs) || answer.contains(u'/'))
        return std::nullopt;
    return answer;
}

QStringList applicationFolders()
{
    // The user's folder comes first, so a file there hides a system one of the same name in the
    // lookups below.
    QStringList folders{userApplicationsFolder()};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_qs;
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts))
        folders.append(folder + u"/applications"_qs);
    return folders;
}

// The value of `key` in the [Desktop Entry] group of the .desktop file at
// `path` (the untranslated one: "Name", not "Name[de]").
std::optional<QString> desktopFileValue(const QString& path, QStringView key)
{
    QFile file(path);
    // A missing file has size 0 and so passes the size test, then fails to open.
    if (file.size() > maxDesktopFileSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && line.startsWith(key)) {
            // The key is matched as a prefix, so what follows it decides: for "Name" the line
            // "Name[de]=Leser" leaves "[de]=Leser", which does not start with "=" and is passed
            // over. An empty value is passed over too, and the search goes on.
            const QString rest = line.mid(key.size()).trimmed();
            if (rest.startsWith(u'=') && !rest.mid(1).trimmed().isEmpty())
                return rest.mid(1).trimmed();
        }
    }
    return std::nullopt;
}

// The .desktop file of `desktopID` that the desktop uses: the first found
// in the application folders.
std::optional<QString> desktopFilePath(const QString& desktopID)
{
    // A slash would let the ID name a file outside the folders, or in a subfolder of them.
    if (desktopID.contains(u'/') || !desktopID.endsWith(u".desktop"_qs))
        return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        const QString path = folder + u'/' + desktopID;
        if (QFile::exists(path))
            return path;
    }
    return std::nullopt;
}

}  // namespace

QString userApplicationsFolder()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + u"/.local/share"_qs;
    return home + u"/applications"_qs;
}

std::optional<QString> defaultApplicationID(const URL& address, ToolWait wait)
{
    if (!address.scheme)
        return std::nullopt;
    const QString scheme = address.scheme->toLower();
    if (scheme == u"file") {
        const QString path = toQUrl(address).toLocalFile();
        return defaultApplicationForType(QMimeDatabase().mimeTypeForFile(path).name(), wait);
    }
    // The scheme becomes part of the type passed to xdg-mime, so its syntax is checked first.
    if (!isSchemeSyntax(scheme))
        return std::nullopt;
    // The browser setting is asked first and the scheme's handler only if that gives no answer.
    // Both tools may run in turn, each with its own time limit.
    if (scheme == u"http" || scheme == u"https") {
        if (auto browser = toolAnswer(u"xdg-settings"_qs, {u"get"_qs, u"default-web-browser"_qs}, wait))
            return browser;
    }
    return defaultApplicationForType(u"x-scheme-handler/"_qs + scheme, wait);
}

std::optional<QString> desktopEntryName(const QString& desktopID)
{
    const std::optional<QString> path = desktopFilePath(desktopID);
    return path ? desktopFileValue(*path, u"Name") : std::nullopt;
}

std::optional<QString> desktopEntryIcon(const QString& desktopID)
{
    const std::optional<QString> path = desktopFilePath(desktopID);
    return path ? desktopFileValue(*path, u"Icon") : std::nullopt;
}

bool isApplicationInstalled(const QString& desktopID)
{
    return desktopFilePath(desktopID).has_value();
}

QStringList applicationsHandling(const QStringList& types)
{
    QStringList found;
    for (const QString& folder : applicationFolders()) {
        for (const QString& name : QDir(folder).entryList({u"*.desktop"_qs}, QDir::Files, QDir::Name)) {
            if (found.contains(name) || desktopFilePath(name) != folder + u'/' + name)
                continue;  // a file of that name earlier in the folders hides it
            // Whole entries are compared, not parts of the text. The usual closing semicolon in
            // "text/html;text/plain;" adds no empty entry.
            const QStringList handled =
                desktopFileValue(folder + u'/' + name, u"MimeType").value_or(QString()).split(u';', Qt::SkipEmptyParts);
            if (std::any_of(types.begin(), types.end(), [&](const QString& type) { return handled.contains(type); }))
                found.append(name);
        }
    }
    return found;
}

std::optional<QString> defaultApplicationForType(const QString& type, ToolWait wait)
{
    return toolAnswer(u"xdg-mime"_qs, {u"query"_qs, u"default"_qs, type}, wait);
}

std::optional<QString> defaultApplicationName(const URL& address, ToolWait wait)
{
    const auto id = defaultApplicationID(address, wait);
    if (!id)
        return std::nullopt;
    if (auto name = desktopEntryName(*id))
        return name;
    // The suffix is 8 characters long and toolAnswer has made sure it is there:
    // "org.example.Browser.desktop" becomes "org.example.Browser".
    return id->chopped(8);  // without ".desktop"
}

namespace {

using BrowserNameWatcher = QFutureWatcher<std::optional<QString>>;

// The one lookup of the default browser's name, started by the first caller.
BrowserNameWatcher& browserNameLookup()
{
    // The initializer runs once, so later callers get the same watcher. It lives in the first
    // caller's thread and is owned by the application object.
    static BrowserNameWatcher* const watcher = [] {
        auto* lookup = new BrowserNameWatcher(QCoreApplication::instance());
        // Just the scheme of this address matters, as web addresses are looked up without regard
        // to the host.
        lookup->setFuture(QtConcurrent::run(
            [] { return defaultApplicationName(*URL::parse(u"https://example.com/"), ToolWait::patient); }));
        return lookup;
    }();
    return *watcher;
}

}  // namespace

std::optional<QString> defaultBrowserName()
{
    const BrowserNameWatcher& lookup = browserNameLookup();
    // Reading the result early would block until the worker is done, so an unfinished lookup
    // reports none.
    return lookup.isFinished() ? lookup.result() : std::nullopt;
}

void whenDefaultBrowserNameKnown(QObject* context, std::function<void()> whenKnown)
{
    BrowserNameWatcher& lookup = browserNameLookup();
    // When the name is already in, the callback is dropped without being called, so callers also
    // read defaultBrowserName themselves. A pending callback runs once, and not at all if the
    // context is destroyed before that.
    if (!lookup.isFinished())
        QObject::connect(&lookup, &BrowserNameWatcher::finished, context, std::move(whenKnown), Qt::SingleShotConnection);
}

bool hasAppToOpen(const URL& address)
{
    return defaultApplicationID(address).has_value();
}

bool openElsewhere(const URL& address)
{
    // This asks the tools with the brief wait, so the caller is held until they answer or time
    // out.
    if (!hasAppToOpen(address))
        return false;
    return QDesktopServices::openUrl(toQUrl(address));
}

QStringList feedReaderApplications()
{
    QStringList apps;
    if (const std::optional<QString> chosen = defaultApplicationForType(feedTypes.front()))
        apps.append(*chosen);
    for (const QString& app : applicationsHandling(feedTypes))
        if (!apps.contains(app))
            apps.append(app);
    // Removed last, since the program can get into the list both as the desktop's choice and by
    // its declared types.
    apps.removeAll(ownDesktopFile);
    return apps;
}

// Works in two passes: the value is split and unquoted first, then field codes are replaced, so
// the address is never split or read for quotes and codes itself. For example, "reader --title %c
// %U" becomes reader, --title and the address.
std::optional<QStringList> execArguments(const QString& exec, const QString& address)
{
    // Split into arguments: unquoted ones end at a space; in double quotes
    // a backslash escapes '"', '`', '$' and itself.
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            // Runs of spaces add no empty arguments, because the flag is already off at the second
            // space.
            inArgument = false;
        } else if (c == u'"') {
            // Setting inArgument here lets a pair of empty quotes count as an empty argument. A
            // closing quote does not end the argument, so a"b c"d is the single argument ab cd.
            quoted = inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
        // Checked while splitting, so an overlong value is given up early.
        if (arguments.size() > maxExecArguments)
            return std::nullopt;
    }
    // A quote left open makes the whole value malformed.
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    // The program is named as it stands, never by a field code.
    if (arguments.isEmpty() || arguments.first().contains(u'%'))
        return std::nullopt;
    // Field codes: the address for %u and %U, once; the others dropped.
    QStringList result;
    bool tookAddress = false;
    for (const QString& argument : std::as_const(arguments)) {
        if (argument == u"%u" || argument == u"%U") {
            if (!tookAddress)
                result.append(address);
            tookAddress = true;
            continue;
        }
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            // A percent sign at the very end has no code after it and is kept as it is.
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            // A doubled percent sign stands for one: "100%%" becomes "100%".
            if (code == u'%')
                expanded += u'%';
            else
                dropped = true;
        }
        // An argument made up only of dropped codes disappears, while one that was empty from the
        // start is kept.
        if (!dropped || !expanded.isEmpty())
            result.append(expanded);
    }
    // Without this the application would start but never be told the address.
    if (!tookAddress)
        return std::nullopt;
    return result;
}

// Each step runs only if the one before gave a value, so a missing file, a missing Exec line and
// an unusable one all end in false.
bool openWithApplication(const URL& address, const QString& desktopID)
{
    const std::optional<QString> path = desktopFilePath(desktopID);
    const std::optional<QString> exec = path ? desktopFileValue(*path, u"Exec") : std::nullopt;
    std::optional<QStringList> arguments = exec ? execArguments(*exec, address.toString()) : std::nullopt;
    if (!arguments)
        return false;
    // There is at least the program here: execArguments refuses an empty list and a first argument
    // with a percent sign in it.
    const QString program = arguments->takeFirst();
    // Detached, the application keeps running after this program ends; the result tells only
    // whether it started.
    return QProcess::startDetached(program, *arguments);
}

}  // namespace verrin
