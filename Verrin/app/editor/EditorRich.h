#pragma once

// The rich editor component in a tab's page area, for a session in rich
// mode. The component edits the page's body only (RichSession keeps the
// front matter and the final line feeds aside) and every change it makes is
// written back to the session at once, the page joined again. A text the
// session gets from elsewhere (a draft, a link to a new page) starts a new
// RichSession and with it a fresh component; the component's own changes
// coming back are recognised and leave it alone.

#include "Verrin/app/editor/RichSession.h"
#include "Verrin/rendering/Theme.h"

#include "QuilletEditor/MarkdownEditorConfiguration.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace verrin {

class EditorState;
class ImageCache;
class MarkdownEditor;

class EditorRich : public QWidget {
    Q_OBJECT
public:
    explicit EditorRich(EditorState& editor, QWidget* parent = nullptr);

    // The window's theme, which the component's look is made from in the
    // desktop's colour scheme (followed as it changes); a new theme or
    // scheme restarts the component with the session's text.
    void setTheme(const Theme& theme);
    // Puts the keyboard focus into the component, once it has started.
    void focusEditor();

    MarkdownEditor* component() const { return m_component; }
    const std::optional<RichSession>& richSession() const { return m_session; }

    // The cache the component's pictures come through, so that they follow
    // the page's rules (sign-in tokens among them); the program's shared one
    // when null. Read at each start.
    void setPictures(ImageCache* pictures) { m_pictures = pictures; }

    // What the component is told to offer and how it looks in `theme`, for a
    // page at `url`, its pictures taken from `pictures` (the shared cache when null).
    static MarkdownEditorConfiguration configuration(const Theme& theme, const URL& url,
                                                     ImageCache* pictures = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void sessionTextChanged();
    void componentChanged(const QString& body);
    void showBackground();

    QPointer<EditorState> m_editor;
    Theme m_theme = Theme::standard();
    ImageCache* m_pictures = nullptr;
    std::optional<RichSession> m_session;
    // A child of this view, replaced by each start.
    MarkdownEditor* m_component = nullptr;
    // Focus was asked for before the component started.
    bool m_focusOnStart = false;
};

}  // namespace verrin
