#pragma once

// The low strip at the bottom of a browser window: what the pointer or the
// last load has to say on the left; on the right the chip of the marked
// page, the zoom when it is not 100 percent, the page's languages and the
// developer tools button. It shows what StatusBarContent works out and
// reports clicks; the window carries them out.

#include "Verrin/app/commands/BrowserState.h"

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace verrin {

class ElidedLabel;

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setState(const BrowserState& state, const AppState& app);

Q_SIGNALS:
    // The mark chip's button: link the selected words to the marked page.
    void linkToMarked();
    void forgetMark();
    // The zoom button: back to 100 percent.
    void resetZoom();
    // A language of the page was chosen.
    void openAddress(const URL& address);
    void toggleDevTools();

protected:
    void changeEvent(QEvent* event) override;

private:
    void showStatus(const BrowserState& state);
    void showMark(const BrowserState& state, const std::optional<MarkedPage>& mark);
    void showZoom(double zoom);
    void showLanguages(const BrowserState& state);

    QLabel* m_statusIcon;
    ElidedLabel* m_statusText;
    QLabel* m_secondText;
    QToolButton* m_markButton;
    QToolButton* m_forgetButton;
    QToolButton* m_zoomButton;
    QToolButton* m_languageButton;
    QMenu* m_languageMenu;
    QToolButton* m_devToolsButton;
    bool m_markCanLink = false;
    BrowserState m_state;
    AppState m_app;
    bool m_retinting = false;
};

}  // namespace verrin
