#pragma once

// What a tab's page view asks of its window, routed to the tab's browser
// model: links followed in place, in a new tab or a new window, the link
// under the pointer, the selection and the section read, the first screen
// drawn, and pulling the page to reload it.

#include "Verrin/pageview/PageViewHost.h"

#include <QPointer>

namespace verrin {

class BrowserModel;
class BrowserTab;
class WindowRegistry;

class PageActions : public PageViewHost {
public:
    PageActions(BrowserTab& tab, BrowserModel& model, WindowRegistry& registry);

    void openURL(const URL& url) override;
    void openLink(const URL& url, LinkTarget target) override;
    void linkHovered(const std::optional<URL>& url) override;
    void selectionChanged(bool wordsSelected, bool inLink) override;
    void sectionChanged(const std::optional<QString>& slug) override;
    void firstScreenLoaded(int documentID) override;
    void registerPageView(LinkTextView* view) override;
    bool refreshes() const override { return true; }
    void pageRefresh() override;
    void pagePull(double progress) override;
    bool isEditing() const override;
    LaunchMarks& launchMarks() override;

    LinkTextView* pageView() const;

private:
    BrowserTab& m_tab;
    BrowserModel& m_model;
    WindowRegistry& m_registry;
    QPointer<LinkTextView> m_pageView;
};

}  // namespace verrin
