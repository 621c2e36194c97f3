#pragma once

// The reading aids of one tab around its page view: the find bar and its
// search, the headings outline with the edge that resizes it, the marked
// passage painted on its page, and the loading logo over a slow page. The tab places the bar and the
// sidebar and hands the find and mark commands here. The outline shows
// while the setting "outline.visible" is on, no editor is open and the page
// has two headings or more, "outline.width" wide (150 to 480, 230 at
// first), which a drag of the edge changes for every window.

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/pageview/LoadingLogo.h"
#include "Verrin/pageview/TextEditFinder.h"

#include <QObject>
#include <QPointer>

namespace verrin {

class BrowserModel;
class FindBar;
class MarkdownView;
class OutlineSidebar;
class PageFinder;
class PageHighlights;
class Settings;
class SidebarEdge;

class ReadingAids : public QObject {
    Q_OBJECT
public:
    ReadingAids(BrowserModel& model, MarkdownView& view, Settings& settings, QObject* parent = nullptr);

    FindBar* findBar() const { return m_findBar; }
    PageFinder& finder() const { return *m_finder; }
    // While the tab shows an editor in place of its page, Find searches its
    // texts (focused after the find); none searches the page again.
    void findInTexts(std::optional<TextEditFinder::Texts> texts);
    TextEditFinder* textFinder() const { return m_textFinder; }
    PageHighlights& highlights() const { return *m_highlights; }
    OutlineSidebar* outline() const { return m_outline; }
    SidebarEdge* edge() const { return m_edge; }
    // While a page loads slowly; none otherwise.
    LoadingLogo* loadingLogo() const { return m_logo; }

    // Find, Find Next, Find Previous and Mark; false for other commands.
    bool perform(Command command);
    // Marks the page, or the words selected in it.
    void markSelection();

private:
    void showOutline();
    void showMark();
    void showLoadingLogo();
    bool eventFilter(QObject* watched, QEvent* event) override;

    BrowserModel& m_model;
    MarkdownView& m_view;
    Settings& m_settings;
    PageHighlights* m_highlights;
    PageFinder* m_finder;
    QPointer<TextEditFinder> m_textFinder;
    FindBar* m_findBar;
    OutlineSidebar* m_outline;
    SidebarEdge* m_edge;
    QPointer<LoadingLogo> m_logo;
};

}  // namespace verrin
