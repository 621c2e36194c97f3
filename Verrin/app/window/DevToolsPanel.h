#pragma once

// The developer tools under a window's page: a title bar with Close, then
// the sections "Response", "Request" and "Page" side by side when they fit
// the panel's width and stacked otherwise, and the answer's headers under
// them; "No page loaded" without a page or on the home page. It shows what
// DevToolsReport works out from the window's model, again whenever a
// property it reads changes, and changes nothing but the model's
// showsDevTools (Close).

#include "Verrin/app/window/DevToolsReport.h"

#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace verrin {

class BrowserModel;

class DevToolsPanel : public QWidget {
    Q_OBJECT
public:
    // The panel's least and usual heights under the page.
    static constexpr int minimumPanelHeight = 120;
    static constexpr int idealHeight = 260;

    DevToolsPanel(BrowserModel& model, bool hasTitleBar, QWidget* parent = nullptr);

    QToolButton* closeButton() const { return m_close; }
    // What is shown; none while "No page loaded" is.
    const std::optional<DevToolsReport>& report() const { return m_report; }
    // The sections as drawn, read back from their labels, in order.
    QList<DevToolsSection> shownSections() const;
    bool showsSectionsSideBySide() const;
    QLabel* noPageLabel() const { return m_noPage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeTitleBar();
    // Shows the model's report once the changes of this turn are in.
    void scheduleRefresh();
    void refresh();
    void arrangeSections();

    BrowserModel& m_model;
    QToolButton* m_close = nullptr;
    QLabel* m_noPage;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QBoxLayout* m_sections = nullptr;
    std::optional<DevToolsReport> m_report;
    bool m_refreshScheduled = false;
};

}  // namespace verrin
