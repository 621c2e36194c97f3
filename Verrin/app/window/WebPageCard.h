#pragma once

// What a tab shows in place of a page made for a web browser (an HTML page
// for which no Markdown form was found): the site's icon, the page's title
// and site, a line saying the page is meant for a web browser, a button that
// opens it in the default web browser (Return presses it), and buttons that
// copy its address or read the site's feed instead.

#include "Verrin/loading/pages/LoadedPage.h"
#include "Verrin/rendering/Theme.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace verrin {

class BrowserModel;
class ElsewhereDesktop;
class Favicons;

class WebPageCard : public QWidget {
    Q_OBJECT
public:
    // The card at most this wide, with this much room around it.
    static constexpr int columnWidth = 440;
    static constexpr int margin = 32;
    static constexpr int iconSide = 52;

    // `icons` may be none: the card then shows the globe.
    WebPageCard(BrowserModel& model, Favicons* icons, ElsewhereDesktop& desktop, QWidget* parent = nullptr);

    // Shows `page`, whose web page title is `title`.
    void setPage(const LoadedPage& page, const QString& title);
    // The page look: the text colour and, when it has one, the background.
    void setTheme(const Theme& theme);

    // The line under the title: the host in display form, when the page has
    // a host and that differs from the title.
    static std::optional<QString> siteLine(const URL& page, const QString& title);

    QPushButton* openButton() const { return m_open; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* feedButton() const { return m_feed; }
    // Whether the secondary buttons stand side by side.
    bool buttonsInARow() const;
    // Whether the site's icon (rather than the globe) is shown.
    bool showsSiteIcon() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class SiteIcon;

    void openInBrowser();
    void copyAddress();
    void readFeed();
    void showOpenLabel();
    void arrangeButtons();
    void applyColors();

    QPointer<BrowserModel> m_model;
    QPointer<Favicons> m_icons;
    ElsewhereDesktop& m_desktop;
    std::optional<LoadedPage> m_page;
    std::optional<Theme> m_theme;
    QWidget* m_column;
    SiteIcon* m_icon;
    QLabel* m_title;
    QLabel* m_site;
    QLabel* m_explanation;
    QPushButton* m_open;
    QPushButton* m_copy;
    QPushButton* m_feed;
    QBoxLayout* m_buttons;
};

}  // namespace verrin
