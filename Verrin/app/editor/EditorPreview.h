#pragma once

// The live preview beside the source editor: the page view showing the
// editing session's preview document. Typing never waits for it: a new
// document is shown only once the text has been quiet for `settleTime`, so
// a burst of keystrokes gives one rendering, and the page view renders only
// the first screen on the GUI thread and the rest on a worker. The preview
// keeps its reading place across renderings. Text typed in the source
// editor has its own quiet time, in the session, before its document comes;
// such a document is rendered as soon as it comes. Its links act as on a page, but
// it never registers itself as its window's page view.

#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageViewHost.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace verrin {

class EditorPreview : public QWidget {
    Q_OBJECT
public:
    // Quiet time after the last change before the preview is rendered again.
    static constexpr std::chrono::milliseconds settleTime{150};

    explicit EditorPreview(QWidget* parent = nullptr);
    ~EditorPreview() override;

    // The window's page host, for links; the preview does not register with it.
    void setHost(PageViewHost* host);
    // The page view's inputs but for the document, shown at once.
    void setLook(std::optional<URL> baseURL, double zoom, const Theme& theme);
    // `document` gives the document to show, asked for only when the preview
    // renders, so that a burst of changes costs one reading.
    void documentChanged(std::function<MarkdownDocument()> document);
    // Renders the latest document now rather than after the quiet time.
    void renderNow();
    // While `awaiting`, a document is still to come after typing paused: the
    // preview counts as pending, and renders that document without waiting.
    void setAwaitingDocument(bool awaiting);

    MarkdownView& view() const { return *m_view; }
    bool hasPendingRender() const { return m_settle.isActive() || m_awaiting; }

Q_SIGNALS:
    // A rendering of the latest document is on screen.
    void rendered();

private:
    class Host;

    MarkdownView* m_view;
    std::unique_ptr<Host> m_host;
    MarkdownView::Inputs m_inputs;
    std::function<MarkdownDocument()> m_document;
    QTimer m_settle;
    bool m_awaiting = false;
};

}  // namespace verrin
