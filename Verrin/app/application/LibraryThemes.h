#pragma once

// The browser models' themes from the theme library: a page's theme, its
// changes and the renames of theme files, passed on as they happen.

#include "Verrin/browser/BrowserServices.h"
#include "Verrin/themes/ThemeLibrary.h"

namespace verrin {

class LibraryThemes : public ThemeService {
    Q_OBJECT
public:
    explicit LibraryThemes(ThemeLibrary& library);

    Theme themeForPage(const QString& id, const std::optional<URL>& page) const override;
    ThemeLibrary& library() const { return m_library; }

private:
    ThemeLibrary& m_library;
};

}  // namespace verrin
