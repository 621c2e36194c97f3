#pragma once

// The source mode of the editor: the Markdown source on the left and its
// live preview on the right, each pane at least 280 pixels wide. The source
// editor is bound to the session both ways: every keystroke assigns the
// session's text and selection (in the positions of the session's text,
// where a CR LF counts two), and a text the session gets from elsewhere (a
// draft, a link to a new page) is shown in the editor.

#include "Verrin/rendering/Theme.h"

#include "base/URL.h"

#include <QPointer>
#include <QSplitter>

namespace verrin {

class EditorPreview;
class EditorSource;
class EditorState;
class PageViewHost;

class EditorSplit : public QSplitter {
    Q_OBJECT
public:
    // The narrowest either pane becomes.
    static constexpr int minimumPaneWidth = 280;

    explicit EditorSplit(EditorState& editor, QWidget* parent = nullptr);

    // The window's page host, whose link callbacks the preview uses.
    void setHost(PageViewHost* host);
    // The preview in the page's zoom and theme; the source at its text size times `zoom`.
    void setLook(double zoom, const Theme& theme);

    EditorState* editor() const { return m_editor; }
    EditorSource* source() const { return m_source; }
    EditorPreview* preview() const { return m_preview; }

private:
    void sourceChanged();
    void sourceSelectionChanged();
    void showText();
    void showSelection();

    QPointer<EditorState> m_editor;
    double m_zoom = 1;
    Theme m_theme = Theme::standard();
    EditorSource* m_source;
    EditorPreview* m_preview;
    // While the view itself writes to the session or to the editor.
    bool m_writing = false;
};

}  // namespace verrin
