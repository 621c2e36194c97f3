#pragma once

// A window of its own that shows a page's source for reading: the text in
// the page editor's source view, read-only, titled with the page. Used for
// a version kept aside (the user's own after a redo that could not be
// done) and for an earlier version of a local file. It says when it has
// first been on screen, so that what it shows is let go of only once the
// user has seen it.

#include "Verrin/browser/SourceRequest.h"

#include <QWidget>

namespace verrin {

class EditorSource;

class SourceTextWindow : public QWidget {
    Q_OBJECT
public:
    // The window size when it opens.
    static constexpr QSize openingSize{860, 760};

    // Opens a window for `request`; it deletes itself when closed.
    static SourceTextWindow* open(const SourceRequest& request);

    const SourceRequest& request() const { return m_request; }
    EditorSource* text() const { return m_text; }
    // Whether the window has been on screen.
    bool wasShown() const { return m_wasShown; }

Q_SIGNALS:
    // The window came on screen for the first time.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SourceTextWindow(const SourceRequest& request);

    SourceRequest m_request;
    EditorSource* m_text;
    bool m_wasShown = false;
};

}  // namespace verrin
