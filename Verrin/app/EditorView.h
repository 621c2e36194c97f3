#pragma once

// The editor in a tab's page area while its browser model holds an editing
// session: the Markdown source on the left and its live preview on the
// right, each pane at least 280 pixels wide. The source editor is bound to
// the session both ways: every keystroke assigns the session's text and
// selection, and a text the session gets from elsewhere (a draft, a link to
// a new page) is shown in the editor.
//
// FIXME: the rich editor component is not part of the program yet, so a
// session in rich mode is shown in source mode too; the toolbar's switch of
// mode stays disabled until the component lands.

#include "Verrin/rendering/Theme.h"

#include "base/URL.h"

#include <QPointer>
#include <QSplitter>

namespace verrin {

class EditorPreview;
class EditorSource;
class EditorState;
class PageViewHost;

class EditorView : public QSplitter {
    Q_OBJECT
public:
    // FIXME: false until the rich editor component is part of the program;
    // a session in rich mode is then edited as Markdown.
    static constexpr bool hasRichEditor = false;
    // The narrowest either pane becomes.
    static constexpr int minimumPaneWidth = 280;

    explicit EditorView(EditorState& editor, QWidget* parent = nullptr);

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
