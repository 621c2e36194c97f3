/*
 * Passes requests for a page's theme straight to the theme library and forwards the library's two
 * signals as signals of the theme service.
 */
#include "Verrin/app/application/LibraryThemes.h"

namespace verrin {

LibraryThemes::LibraryThemes(ThemeLibrary& library) : m_library(library)
{
    connect(&m_library, &ThemeLibrary::entriesChanged, this, &ThemeService::themesChanged);
    connect(&m_library, &ThemeLibrary::renamed, this, &ThemeService::fileRenamed);
}

Theme LibraryThemes::themeForPage(const QString& id, const std::optional<URL>& page) const
{
    return m_library.themeForPage(id, page);
}

}  // namespace verrin
