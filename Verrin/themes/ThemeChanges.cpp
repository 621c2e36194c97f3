// The library's operations that change theme files: one setting, the
// settings of one element, new themes, copies and deletions. Each ends with
// the folder read again, so every view of the themes follows at once.

#include "Verrin/themes/ThemeLibrary.h"

#include "markdown/ThemeSheetEditing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

namespace verrin {
namespace {

// The whole text of a user theme's file; none when it cannot be read or is
// longer than a theme may be, so that a change never writes a file back
// from a part of it.
std::optional<QString> wholeText(const ThemeLibrary::Entry& entry)
{
    const std::optional<ThemeText> read = ThemeLibrary::readThemeText(entry.filePath());
    if (!read || read->truncated)
        return std::nullopt;
    return read->text;
}

}  // namespace

std::optional<ThemeLibrary::Entry> ThemeLibrary::writableEntry(const QString& id)
{
    const Entry* found = entry(id);
    if (!found && !m_entries.empty())
        found = &m_entries.front();
    if (!found)
        return std::nullopt;
    if (!found->isBuiltIn())
        return *found;
    QString copy;
    try {
        copy = copyTheme(*found);
    } catch (const ThemeFileError&) {
        return std::nullopt;
    }
    m_settings.setValue(chosenThemeKey, copy);
    const Entry* made = entry(copy);
    return made ? std::optional(*made) : std::nullopt;
}

std::optional<QString> ThemeLibrary::setValue(const QString& key, ThemeSheet::Element element,
    const std::optional<QString>& value, const QString& id)
{
    const std::optional<Entry> target = writableEntry(id);
    if (!target)
        return std::nullopt;
    const std::optional<QString> text = wholeText(*target);
    if (!text)
        return target->id;
    const QString changed = updatingSetting(key, element, value, *text);
    if (changed == *text)
        return target->id;
    (void)writeAtomically(changed.toUtf8(), target->filePath());
    reloadThemes();
    return target->id;
}

void ThemeLibrary::resetElement(ThemeSheet::Element element, const QString& id)
{
    const Entry* found = entry(id);
    if (!found || found->isBuiltIn())
        return;
    const QString path = found->filePath();
    const std::optional<QString> text = wholeText(*found);
    if (!text)
        return;
    QString reset = *text;
    for (const QString& key : settingKeys(element))
        reset = updatingSetting(key, element, std::nullopt, reset);
    (void)writeAtomically(reset.toUtf8(), path);
    reloadThemes();
}

ThemeLibrary::NamePair ThemeLibrary::uniqueThemeName(const QString& title, int first) const
{
    QStringList taken;
    for (const Entry& existing : m_entries)
        taken.append(displayName(existing).toLower());
    const QString stem = fileSafeName(title);
    for (int i = std::max(first, 1); i <= maxTitleNumber; ++i) {
        const NamePair candidate = numberedName(title, stem, i);
        if (!taken.contains(candidate.title.toLower()) && !themeFileExists(candidate.fileName))
            return candidate;
    }
    return {title, QUuid::createUuid().toString(QUuid::WithoutBraces) + u".md"_qs};
}

QString ThemeLibrary::newTheme(const QString& text, const std::optional<QString>& title)
{
    QString page = removingCommonIndent(text);
    const ThemeSheet sheet = parseThemeSheet(page);
    QString wanted = title.value_or(sheet.name);
    if (wanted.isEmpty())
        wanted = QCoreApplication::translate("ThemeLibrary", "My Theme");
    const NamePair name = uniqueThemeName(wanted, 1);
    const QByteArray bytes = settingThemeTitle(name.title, page).toUtf8();
    // A longer file could only ever be read in part, and never changed.
    if (bytes.size() > maxThemeFileBytes)
        throw ThemeFileError(ThemeFileError::Kind::tooLarge);
    if (std::optional<FileWriteError> failed = writeAtomically(bytes, pathOf(name.fileName), std::nullopt, ExistingFile::keep))
        throw ThemeFileError(std::move(*failed));
    reloadThemes();
    return name.fileName;
}

QString ThemeLibrary::copyTheme(const Entry& entry)
{
    const std::optional<ThemeText> read = readThemeText(entry.filePath());
    if (read && read->truncated)
        throw ThemeFileError(ThemeFileError::Kind::tooLarge);
    static const QRegularExpression trailingNumber(QStringLiteral(" \\d+$"));
    const QString base = displayName(entry).remove(trailingNumber);
    const NamePair name = uniqueThemeName(base, 2);
    return newTheme(read ? read->text : QString(), name.title);
}

void ThemeLibrary::deleteTheme(const Entry& entry)
{
    if (entry.isBuiltIn())
        return;
    const QString path = entry.filePath();
    if (m_deletion == Deletion::remove || !QFile::moveToTrash(path))
        QFile::remove(path);
    reloadThemes();
}

}  // namespace verrin
