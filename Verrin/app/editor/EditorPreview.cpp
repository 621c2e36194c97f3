/*
 * Shows a document in a page view of its own and decides when to render it. A change stores a
 * function that yields the document and either restarts a quiet-time timer or, while a document is
 * awaited, renders at once. Both ways end in renderNow, which calls that function and updates the
 * view with the inputs kept from the last setLook. Links go to the window's host through a small
 * forwarding host.
 */
#include "Verrin/app/editor/EditorPreview.h"

#include "Verrin/pageview/LinkTextView.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace verrin {

// Hands everything to the window's host but the registration, so that the
// window keeps its own page view registered.
class EditorPreview::Host : public PageViewHost {
public:
    // Null until setHost is called; links and hovers are dropped until then. Not owned.
    PageViewHost* window = nullptr;

    void openURL(const URL& url) override
    {
        if (window)
            window->openURL(url);
    }
    void openLink(const URL& url, LinkTarget target) override
    {
        if (window)
            window->openLink(url, std::move(target));
    }
    void linkHovered(const std::optional<URL>& url) override
    {
        if (window)
            window->linkHovered(url);
    }
    // These reports would describe the preview, not the window's page, so they end here.
    void selectionChanged(bool, bool) override {}
    void sectionChanged(const std::optional<QString>&) override {}
    void firstScreenLoaded(int) override {}
    void registerPageView(LinkTextView*) override {}
    bool refreshes() const override { return false; }
    void pageRefresh() override {}
    void pagePull(double) override {}
    bool isEditing() const override { return true; }
};

EditorPreview::EditorPreview(QWidget* parent)
    : QWidget(parent), m_view(new MarkdownView), m_host(std::make_unique<Host>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setHost(m_host.get());
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleTime);
    connect(&m_settle, &QTimer::timeout, this, &EditorPreview::renderNow);
}

EditorPreview::~EditorPreview()
{
    // The host is freed with the members, before the base class deletes the child view, so the
    // view must let go of it first.
    m_view->setHost(nullptr);
}

void EditorPreview::setHost(PageViewHost* host)
{
    m_host->window = host;
}

void EditorPreview::setLook(std::optional<URL> baseURL, double zoom, const Theme& theme)
{
    m_inputs.baseURL = std::move(baseURL);
    m_inputs.zoom = zoom;
    m_inputs.theme = theme;
    // m_inputs still holds the last rendered document, so a new look redraws that one without
    // asking for a newer.
    m_view->update(m_inputs);
}

void EditorPreview::documentChanged(std::function<MarkdownDocument()> document)
{
    m_document = std::move(document);
    if (m_awaiting)
        renderNow();
    else
        m_settle.start();
}

void EditorPreview::setAwaitingDocument(bool awaiting)
{
    m_awaiting = awaiting;
}

void EditorPreview::renderNow()
{
    // A direct call also cancels the waiting timer, which would otherwise render the same document
    // again.
    m_settle.stop();
    if (!m_document)
        return;
    m_inputs.document = m_document();
    // A new document would start at its top; the reader stays where they were.
    QScrollBar* scroll = m_view->textView().verticalScrollBar();
    // Read before the update and put back after it, since the update may move the scroll bar.
    const int place = scroll->value();
    m_view->update(m_inputs);
    scroll->setValue(place);
    Q_EMIT rendered();
}

}  // namespace verrin
