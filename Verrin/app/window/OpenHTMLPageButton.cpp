/*
 * Keeps a flat, link-like button in step with an optional page address: given one, it labels
 * itself with the default browser's name and appears; given none, it hides. A click passes the
 * stored address to the desktop service, which is held by reference and must outlive the button.
 */
#include "Verrin/app/window/OpenHTMLPageButton.h"

#include "Verrin/app/common/Tints.h"
#include "Verrin/app/desktop/DefaultApplications.h"
#include "Verrin/loading/pages/OpenElsewhere.h"

#include <QCoreApplication>

namespace verrin {

QString openInBrowserLabel(const std::optional<QString>& browserName)
{
    // An empty name counts as no name, so the label never stops short after "Open in".
    if (!browserName || browserName->isEmpty())
        return QCoreApplication::translate("OpenHTMLPageButton", "Open in Browser");
    return QCoreApplication::translate("OpenHTMLPageButton", "Open in %1").arg(*browserName);
}

QString openInBrowserLabel()
{
    return openInBrowserLabel(defaultBrowserName());
}

OpenHTMLPageButton::OpenHTMLPageButton(ElsewhereDesktop& desktop, QWidget* parent)
    : QPushButton(parent)
    , m_desktop(desktop)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    applyTint(*this, Tint::accent);
    hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_page)
            m_desktop.open(*m_page);
    });
}

void OpenHTMLPageButton::setPage(const std::optional<URL>& page)
{
    m_page = page;
    if (page) {
        setText(openInBrowserLabel());
        setToolTip(page->toString());
        // The browser's name may still be on its way.
        whenDefaultBrowserNameKnown(this, [this] {
            // The page may have been cleared while the name was awaited; the label is then left
            // alone.
            if (m_page)
                setText(openInBrowserLabel());
        });
    }
    setVisible(page.has_value());
}

}  // namespace verrin
