#pragma once

// A window of its own that shows a page's source for reading: a strip with
// the page's address, content type, size and ETag above the text, titled
// with the page; Ctrl+F finds words in the text with the browser window's
// find bar, and Ctrl+W closes the window. There is one window for each
// request value: asking again with the same request raises the window open
// for it. Used for View Source, for an earlier version of a local file and
// for a version kept aside (the user's own after a redo that could not be
// done). It says when it has first been on screen, so that what it shows is
// let go of only once the user has seen it.

#include "Verrin/browser/SourceRequest.h"

#include <QWidget>

namespace verrin {

class FindBar;
class SourceWindowTextView;
class TextEditFinder;

// Tells when a source window opens or closes.
class SourceWindowList : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class SourceWindow : public QWidget {
    Q_OBJECT
public:
    // The window size when it opens, and the least it shrinks to.
    static constexpr QSize openingSize{860, 760};
    static constexpr QSize minimumContentSize{420, 300};
    // The information strip's height.
    static constexpr int stripHeight = 26;

    // Shows the window for `request`, opening it unless one is open for that
    // value; it deletes itself when closed.
    static SourceWindow* open(const SourceRequest& request);
    // The window open for `request`, if any.
    static SourceWindow* find(const SourceRequest& request);
    // The windows open, in the order they were opened.
    static QList<SourceWindow*> openWindows();
    static SourceWindowList& list();
    ~SourceWindow() override;

    const SourceRequest& request() const { return m_request; }
    SourceWindowTextView* text() const { return m_text; }
    // The bar for finding words in the text (Ctrl+F), and what it searches.
    FindBar* findBar() const { return m_findBar; }
    TextEditFinder* finder() const { return m_finder; }
    // The strip's items, in order: address, content type, size and, when
    // there is one, "ETag " and the tag.
    QStringList information() const;
    // Whether the window has been on screen.
    bool wasShown() const { return m_wasShown; }

Q_SIGNALS:
    // The window came on screen for the first time.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SourceWindow(const SourceRequest& request);
    QWidget* makeStrip();

    SourceRequest m_request;
    SourceWindowTextView* m_text;
    TextEditFinder* m_finder;
    FindBar* m_findBar;
    QWidget* m_strip = nullptr;
    bool m_wasShown = false;
};

}  // namespace verrin
