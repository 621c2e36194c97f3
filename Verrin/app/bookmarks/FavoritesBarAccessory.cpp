/*
 * Wraps the favorites bar and decides whether it is seen and in which colours. Changes of the
 * store or of the setting lead to showOrHide, which asks shouldShow afresh, while the page's
 * colour arrives separately through setBarColor.
 */
#include "Verrin/app/bookmarks/FavoritesBarAccessory.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/window/WindowLook.h"
#include "Verrin/history/BookmarkStore.h"
#include "base/Settings.h"

#include <QVBoxLayout>

namespace verrin {

FavoritesBarAccessory::FavoritesBarAccessory(BrowserModel& model, BookmarkStore& bookmarks, Favicons* icons,
    Settings& settings, FavoritesBar::OpenInNewTab openInNewTab, QWidget* parent)
    : QWidget(parent)
    , m_bookmarks(bookmarks)
    , m_settings(settings)
    , m_bar(new FavoritesBar(model, bookmarks, icons, settings, std::move(openInNewTab), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    connect(&m_bookmarks, &BookmarkStore::itemsChanged, this, &FavoritesBarAccessory::showOrHide);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == u"favoritesBar"_qs)
            showOrHide();
    });
    setVisible(shouldShow());
}

bool FavoritesBarAccessory::shouldShow() const
{
    return readAppState(m_settings, !m_bookmarks.favorites().empty(), std::nullopt).favoritesBarShown();
}

void FavoritesBarAccessory::showOrHide()
{
    // Equal values mean a mismatch: hidden though it should show, or the reverse.
    if (isHidden() == shouldShow())
        setVisible(shouldShow());
}

void FavoritesBarAccessory::setBarColor(const std::optional<Theme::Bar>& bar)
{
    // m_barColor starts as none, so m_colored is what lets a first call with none through.
    if (m_colored && bar == m_barColor)
        return;
    m_colored = true;
    m_barColor = bar;
    const PageBarBackground background{bar};
    // Starts from the parent's palette, as its own may still carry the previous page's colours.
    setPalette(bar ? barPalette(parentWidget() ? parentWidget()->palette() : palette(), background) : QPalette());
    setAutoFillBackground(bar.has_value());
}

}  // namespace verrin
