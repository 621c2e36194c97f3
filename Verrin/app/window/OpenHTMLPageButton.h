#pragma once

// The small button beside the note of a page made from an HTML answer (the
// site's "llms.txt", its feed): it hands the HTML page to the default web
// browser, through the same desktop service that offers pages which are not
// Markdown elsewhere. It does not go back in the history.

#include "base/URL.h"

#include <QPushButton>
#include <QString>

#include <optional>

namespace verrin {

class ElsewhereDesktop;

// "Open in " and the default web browser's name, or "Open in Browser" when
// the desktop names none.
QString openInBrowserLabel(const std::optional<QString>& browserName);
// The same for this desktop's default web browser.
QString openInBrowserLabel();

class OpenHTMLPageButton : public QPushButton {
    Q_OBJECT
public:
    OpenHTMLPageButton(ElsewhereDesktop& desktop, QWidget* parent = nullptr);

    // The HTML page to open; none hides the button.
    void setPage(const std::optional<URL>& page);
    const std::optional<URL>& page() const { return m_page; }

private:
    ElsewhereDesktop& m_desktop;
    std::optional<URL> m_page;
};

}  // namespace verrin
