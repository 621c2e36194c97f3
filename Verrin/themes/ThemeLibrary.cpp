#include "Verrin/themes/ThemeLibrary.h"

#include "base/ApplicationDataFolder.h"
#include "base/MoveWithoutReplacing.h"

#include "markdown/ThemeSheetEditing.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace verrin {
namespace {

// Renaming after titles starts the reading over; a folder whose listing
// does not follow its renames (or that another program keeps changing)
// would otherwise keep the reading going for ever.
constexpr int maxRenameRounds = 4;

void assertGUIThread(const QObject& object)
{
    Q_ASSERT(QThread::currentThread() == object.thread());
    Q_UNUSED(object);
}

QString canonicalPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

URL fileAddress(const QString& path)
{
    return *urlFromQUrl(QUrl::fromLocalFile(path));
}

}  // namespace

QString ThemeFileError::localizedDescription() const
{
    if (m_kind == Kind::tooLarge)
        return QCoreApplication::translate("ThemeFileError", "The theme is longer than %1 KB, the most a theme may be.")
            .arg(ThemeLibrary::maxThemeFileBytes / 1024);
    return m_write->localizedDescription();
}

QString ThemeLibrary::Entry::filePath() const
{
    if (url.hasScheme(u"qrc"))
        return u':' + QUrl::fromPercentEncoding(url.path.toUtf8());
    return toQUrl(url).toLocalFile();
}

ThemeLibrary::ThemeLibrary(QString folder, Settings& settings, Deletion deletion, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_settings(settings)
    , m_deletion(deletion)
{
    QDir().mkpath(m_folder);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ThemeLibrary::reloadThemes);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ThemeLibrary::reloadThemes);
    reloadThemes();
    // Files changed while the program was in the background, by programs
    // that write in place, show when it comes back.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                reloadThemes();
        });
}

ThemeLibrary& ThemeLibrary::shared()
{
    // Tests never send their themes to the user's trash.
    static ThemeLibrary library(appDataFolder() + u"/Themes"_qs, Settings::standard(),
        testFolder().isEmpty() ? Deletion::trash : Deletion::remove);
    return library;
}

const ThemeLibrary::Entry* ThemeLibrary::entry(const QString& id) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
    return found == m_entries.end() ? nullptr : &*found;
}

Theme ThemeLibrary::theme(const QString& id) const
{
    const Entry* found = entry(id);
    return found ? found->theme : Theme::standard();
}

Theme ThemeLibrary::themeForPage(const QString& id, const std::optional<URL>& page) const
{
    if (!page)
        return theme(id);
    const URL shown = builtInThemeURL(*page).value_or(*page);
    if (shown.hasScheme(u"qrc")) {
        for (const Entry& candidate : m_entries)
            if (candidate.url == shown)
                return candidate.theme;
        return theme(id);
    }
    if (!shown.hasScheme(u"file"))
        return theme(id);
    const QString path = canonicalPath(toQUrl(shown).toLocalFile());
    for (const Entry& candidate : m_entries)
        if (!candidate.isBuiltIn() && canonicalPath(candidate.filePath()) == path)
            return candidate.theme;
    return theme(id);
}

QString ThemeLibrary::displayName(const Entry& entry)
{
    if (const std::optional<Theme::ID> builtIn = Theme::idNamed(entry.id))
        return Theme::displayName(*builtIn);
    if (!entry.theme.sheet.name.isEmpty())
        return entry.theme.sheet.name;
    return QFileInfo(entry.id).completeBaseName();
}

URL ThemeLibrary::pageURL(const Entry& entry)
{
    if (const std::optional<Theme::ID> builtIn = Theme::idNamed(entry.id)) {
        // The page's own name, not the localized one.
        const QString page = QFileInfo(entry.filePath()).completeBaseName();
        if (const std::optional<URL> address = Theme::pageURL(page))
            return *address;
    }
    return entry.url;
}

std::optional<ThemeText> ThemeLibrary::readThemeText(const QString& path)
{
    if (!path.startsWith(u':') && !QFileInfo(path).isFile())
        return std::nullopt;  // a folder, or a pipe that would block the read
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxThemeFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    ThemeText read;
    read.truncated = bytes.size() > maxThemeFileBytes;
    if (read.truncated)
        bytes.truncate(maxThemeFileBytes);
    // A byte order mark stays part of the text, so writing it back changes
    // only the line that changed. Stateless, so a character cut by the limit
    // is an error rather than left for more bytes.
    QStringDecoder decoder(
        QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    read.text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return read;
}

QString ThemeLibrary::fileSafeName(const QString& title)
{
    QString stem = title;
    for (QChar& c : stem)
        if (QStringView(u"/\\:*?\"<>|\n").contains(c))
            c = u'-';
    qsizetype start = 0;
    qsizetype end = stem.size();
    // White space, but not line breaks (a line feed is a "-" already).
    const auto isBlank = [&](qsizetype at) {
        return stem[at] == u'\t' || stem[at].category() == QChar::Separator_Space;
    };
    while (start < end && isBlank(start))
        ++start;
    while (end > start && isBlank(end - 1))
        --end;
    stem = stem.mid(start, end - start);
    return stem.isEmpty() || stem.startsWith(u'.') ? u"Theme"_qs : stem;
}

ThemeLibrary::NamePair ThemeLibrary::numberedName(const QString& title, const QString& stem, int number)
{
    if (number == 1)
        return {title, stem + u".md"_qs};
    const QString suffix = u' ' + QString::number(number);
    return {title + suffix, stem + suffix + u".md"_qs};
}

QString ThemeLibrary::pathOf(const QString& fileName) const
{
    return m_folder + u'/' + fileName;
}

bool ThemeLibrary::themeFileExists(const QString& fileName) const
{
    const QFileInfo info(pathOf(fileName));
    return info.exists() || info.isSymLink();
}

std::vector<ThemeLibrary::Entry> ThemeLibrary::builtInEntries() const
{
    std::vector<Entry> entries;
    for (const Theme::ID id : Theme::allIDs()) {
        const URL page = Theme::fileURL(id);
        if (!QFile::exists(Theme::resourcePath(id)))
            continue;
        const auto& themes = Theme::builtIn();
        const auto found = themes.find(id);
        entries.push_back({Theme::rawValue(id), found != themes.end() ? found->second : Theme::standard(), page});
    }
    return entries;
}

std::vector<ThemeLibrary::Entry> ThemeLibrary::userEntries() const
{
    QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    // Listing order is the file system's; sorted, readings are the same on
    // every machine.
    std::sort(names.begin(), names.end());
    std::vector<Entry> entries;
    for (const QString& name : names) {
        if (QFileInfo(name).suffix().toLower() != u"md")
            continue;
        const QString path = pathOf(name);
        const std::optional<ThemeText> read = readThemeText(path);
        if (!read)
            continue;
        entries.push_back({name, Theme(name, parseThemeSheet(read->text)), fileAddress(path), read->truncated});
    }
    return entries;
}

void ThemeLibrary::reloadThemes()
{
    assertGUIThread(*this);
    std::vector<Entry> users = userEntries();
    for (int round = 1; round < maxRenameRounds && renameAfterTitles(users); ++round)
        users = userEntries();

    // The order of the file manager: numbers by their value, letters
    // without regard to case. The C locale collates by code point only.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(users.begin(), users.end(), [&](const Entry& a, const Entry& b) {
        return collator.compare(displayName(a), displayName(b)) < 0;
    });
    std::vector<Entry> entries = builtInEntries();
    entries.insert(entries.end(), users.begin(), users.end());
    const bool changed = entries != m_entries;
    if (changed)
        m_entries = std::move(entries);
    watchFiles();
    if (changed)
        Q_EMIT entriesChanged();
}

bool ThemeLibrary::renameAfterTitles(const std::vector<Entry>& entries)
{
    QStringList builtInNames;
    for (const Theme::ID id : Theme::allIDs())
        builtInNames.append(Theme::displayName(id).toLower());
    bool moved = false;
    for (const Entry& entry : entries) {
        const QString title = entry.theme.sheet.name;
        if (title.isEmpty())
            continue;
        const QString stem = fileSafeName(title);
        std::optional<NamePair> chosen;
        for (int i = 1; i <= maxTitleNumber && !chosen; ++i) {
            const NamePair candidate = numberedName(title, stem, i);
            if (candidate.fileName.compare(entry.id, Qt::CaseInsensitive) == 0) {
                // Its own name, or a name that differs in case only; on this
                // file system that can be another file, which is never replaced.
                if (candidate.fileName == entry.id || !themeFileExists(candidate.fileName))
                    chosen = candidate;
            } else if (!builtInNames.contains(candidate.title.toLower()) && !themeFileExists(candidate.fileName)) {
                chosen = candidate;
            }
        }
        if (!chosen)
            chosen = NamePair{title, QUuid::createUuid().toString(QUuid::WithoutBraces) + u".md"_qs};
        if (chosen->fileName == entry.id)
            continue;
        const QString oldPath = pathOf(entry.id);
        if (chosen->title != title) {
            // The numbered title goes into the page; a page read only in part
            // is never rewritten, so it keeps its name.
            const std::optional<ThemeText> read = readThemeText(oldPath);
            if (!read || read->truncated)
                continue;
            (void)writeAtomically(settingThemeTitle(chosen->title, read->text).toUtf8(), oldPath);
        }
        const QString newPath = pathOf(chosen->fileName);
        if (moveWithoutReplacing(oldPath, newPath) != 0)
            continue;
        if (m_settings.value(chosenThemeKey).toString() == entry.id)
            m_settings.setValue(chosenThemeKey, chosen->fileName);
        moved = true;
        Q_EMIT renamed(fileAddress(oldPath), fileAddress(newPath));
    }
    return moved;
}

void ThemeLibrary::watchFiles()
{
    // Each theme file is watched too, so that a file written in place shows
    // at once. A file replaced by a rename keeps its path but not its watch,
    // so every path is watched anew.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().contains(m_folder) && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder);
    QStringList paths;
    for (const Entry& entry : m_entries)
        if (!entry.isBuiltIn())
            paths.append(entry.filePath());
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

}  // namespace verrin
