#pragma once

// The editor in a tab's page area while its browser model holds an editing
// session, in the session's mode: the rich editor (EditorRich) in rich mode,
// the Markdown source beside its preview (EditorSplit) in source mode. A
// change of mode replaces the one with the other; the session's text carries
// over, and the source's caret is kept as an insertion point while the page
// is edited as rich text, whose own selection the window does not see.

#include "Verrin/rendering/Theme.h"

#include <QPointer>
#include <QWidget>

namespace verrin {

class EditorPreview;
class EditorRich;
class EditorSource;
class EditorSplit;
class EditorState;
class ImageCache;
class PageViewHost;

class EditorView : public QWidget {
    Q_OBJECT
public:
    explicit EditorView(EditorState& editor, QWidget* parent = nullptr);

    // The window's page host, whose link callbacks the preview uses.
    void setHost(PageViewHost* host);
    // The picture cache of the window's pages, which the rich editor's
    // pictures come through; the program's shared one when null.
    void setPictures(ImageCache* pictures);
    // The preview in the page's zoom and theme, the source at its text size
    // times `zoom`, the rich editor in `theme`.
    void setLook(double zoom, const Theme& theme);
    // Gives the keyboard focus to the editor of the mode.
    void focusEditor();
    // The words selected in the source; none in rich mode.
    QString selectedText() const;
    // The texts a find searches, in order: the source, or the rich editor's
    // text blocks once it has started.
    QList<QWidget*> texts() const;

    EditorState* editor() const { return m_editor; }
    // In rich mode, else null.
    EditorRich* rich() const { return m_rich; }
    // In source mode, else null.
    EditorSplit* split() const { return m_split; }
    EditorSource* source() const;
    EditorPreview* preview() const;

private:
    void showMode();

    QPointer<EditorState> m_editor;
    PageViewHost* m_host = nullptr;
    ImageCache* m_pictures = nullptr;
    double m_zoom = 1;
    Theme m_theme = Theme::standard();
    // Children of the view; the one of the other mode is null.
    EditorRich* m_rich = nullptr;
    EditorSplit* m_split = nullptr;
};

}  // namespace verrin
