/*
 * Passes what one tab's page view reports or asks for to that tab's browser model, and hands links
 * meant for a new tab or window to the window registry. Tab, model and registry are held by
 * reference and must outlive this object, while the view is held weakly.
 */
#include "Verrin/app/window/PageActions.h"

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/LinkTextView.h"

namespace verrin {

PageActions::PageActions(BrowserTab& tab, BrowserModel& model, WindowRegistry& registry)
    : m_tab(tab)
    , m_model(model)
    , m_registry(registry)
{
}

void PageActions::openURL(const URL& url)
{
    m_model.openLink(url);
}

void PageActions::openLink(const URL& url, LinkTarget target)
{
    // The model refuses, with its alert, what a page may not open.
    if (!m_model.mayFollowFromPage(url)) {
        m_model.openLink(url);
        return;
    }
    const QString scheme = url.scheme.value_or(QString()).toLower();
    // Lower-casing above lets "HTTPS" pass. A link without a scheme, or with another one that the
    // model did not refuse, opens nothing.
    if (scheme != u"http"_qs && scheme != u"https"_qs && scheme != u"file"_qs)
        return;
    if (const auto* tab = std::get_if<LinkTarget::NewTab>(&target.value))
        m_registry.openInNewTab(&m_tab, url, tab->background);
    else
        m_registry.openInNewWindow(url);
}

void PageActions::linkHovered(const std::optional<URL>& url)
{
    m_model.setHoveredLink(url);
}

void PageActions::selectionChanged(bool wordsSelected, bool inLink)
{
    m_model.setPageSelection({wordsSelected, inLink});
}

void PageActions::sectionChanged(const std::optional<QString>& slug)
{
    m_model.setCurrentSection(slug);
}

void PageActions::firstScreenLoaded(int documentID)
{
    m_model.noteFirstScreen(documentID);
}

void PageActions::registerPageView(LinkTextView* view)
{
    // The weak pointer makes pageView() return null before a view registers and again after that
    // view is destroyed.
    m_pageView = view;
}

LinkTextView* PageActions::pageView() const
{
    return m_pageView;
}

void PageActions::pageRefresh()
{
    m_model.reload();
}

void PageActions::pagePull(double progress)
{
    m_model.setPullProgress(progress);
}

bool PageActions::isEditing() const
{
    return m_model.editor() != nullptr;
}

LaunchMarks& PageActions::launchMarks()
{
    return *m_model.services().launch;
}

}  // namespace verrin
