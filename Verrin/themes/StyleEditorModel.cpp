/*
 * Answers what the editor shows for one element of one theme and passes its changes to the
 * library. It keeps just the theme's id and looks the entry up afresh for each question, so no
 * entry pointer is held between calls. The id moves in two cases: when the theme's file is
 * renamed, and when a write lands in another theme, as with a built-in one.
 */
#include "Verrin/themes/StyleEditorModel.h"

#include "Verrin/rendering/StyleElement.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace verrin {
namespace {

QString styleModelText(const char* source)
{
    return QCoreApplication::translate("StyleEditor", source);
}

}  // namespace

StyleEditorModel::StyleEditorModel(ThemeSheet::Element element, QString themeID, ThemeLibrary& library, QObject* parent)
    : QObject(parent)
    , m_element(element)
    , m_themeID(std::move(themeID))
    , m_library(library)
{
    connect(&m_library, &ThemeLibrary::entriesChanged, this, &StyleEditorModel::changed);
    // A theme whose file takes its title's name is still the one edited.
    // A theme whose file takes its title's name is still the one edited.
    // Renames are told before the entries change, so the old one is there.
    connect(&m_library, &ThemeLibrary::renamed, this, [this](const URL& oldAddress, const URL& newAddress) {
        // The lookup still goes by the old id, and only a rename of the edited theme's own file
        // changes it; the new id is the file name without its folders.
        const ThemeLibrary::Entry* edited = entry();
        if (edited && edited->url == oldAddress)
            m_themeID = QFileInfo(toQUrl(newAddress).toLocalFile()).fileName();
    });
}

const ThemeLibrary::Entry* StyleEditorModel::entry() const
{
    return m_library.entry(m_themeID);
}

Theme StyleEditorModel::theme() const
{
    const ThemeLibrary::Entry* found = entry();
    return found ? found->theme : Theme::standard();
}

QString StyleEditorModel::header() const
{
    const ThemeLibrary::Entry* found = entry();
    return elementLabel(m_element) + u" · "_qs + (found ? ThemeLibrary::displayName(*found) : QString());
}

std::optional<QString> StyleEditorModel::footer() const
{
    const ThemeLibrary::Entry* found = entry();
    if (!found)
        return std::nullopt;
    if (found->isBuiltIn())
        return styleModelText("A change makes a theme of your own from “%1”: built-in themes stay as they are.")
            .arg(ThemeLibrary::displayName(*found));
    if (found->truncated)
        return styleModelText("“%1” is longer than a theme may be: it is shown as far as it is read, and changes are not "
                    "saved into it.")
            .arg(ThemeLibrary::displayName(*found));
    return std::nullopt;
}

bool StyleEditorModel::canChange() const
{
    const ThemeLibrary::Entry* found = entry();
    // A built-in theme passes, since writing to it makes a copy; only a theme read in part is
    // locked.
    return !found || !found->truncated;
}

std::optional<StyleEditorModel::ResetOffer> StyleEditorModel::resetOffer() const
{
    const ThemeLibrary::Entry* found = entry();
    // There is nothing to offer unless the theme is the user's own, was read whole and sets
    // something for this element.
    if (!found || found->isBuiltIn() || found->truncated || !found->theme.sheet.values.contains(m_element))
        return std::nullopt;
    const QString label = elementLabel(m_element);
    return ResetOffer{styleModelText("Reset %1").arg(label),
        styleModelText("%1 looks as in Standard again: %2's settings for it are removed.")
            .arg(label, ThemeLibrary::displayName(*found))};
}

void StyleEditorModel::write(const QString& key, const QString& value)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const ThemeLibrary::Entry* found = entry();
    const QString id = found ? found->id : m_themeID;
    // Following the returned id sends the next change to the same theme: the first change to a
    // built-in one makes a new theme, and the second must not make another. With no value the id
    // stays.
    if (const std::optional<QString> written = m_library.setValue(key, m_element, value, id))
        m_themeID = *written;
}

void StyleEditorModel::reset()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (const ThemeLibrary::Entry* found = entry())
        m_library.resetElement(m_element, found->id);
}

}  // namespace verrin
