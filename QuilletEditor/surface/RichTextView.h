#pragma once

// One text block of the rich editor on screen: its DecoratingTextView, kept
// in step with the block's Markdown through a two-way binding. Every user
// edit is read back into Markdown and written to the binding at once; a
// binding value that differs from the Markdown last shown (an outside
// change) is rendered again, with the caret at the end and undo emptied,
// and writes nothing back. The view is as tall as its text, unless it scrolls
// itself: then only what it shows is laid out before its first paint, the rest
// on idle turns of the event loop. A view first shown has its caret at the
// start, so nothing past the first screen needs laying out.

#include "QuilletEditor/EditorTheme.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace verrin {

class DecoratingTextView;
class RichEditorController;

class RichTextView : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<QString()> read;
        std::function<void(const QString&)> write;
    };

    RichTextView(Binding markdown, const EditorTheme& theme, RichEditorController* controller,
                 QWidget* parent = nullptr);

    DecoratingTextView* textView() const { return m_textView; }
    RichEditorController* controller() const { return m_controller; }
    std::function<void()> onActivate;
    // Take at least the height of the given area.
    void setFillHeight(std::optional<int> height);
    // Scroll the text inside the view, which then takes the height it is
    // given rather than that of its text.
    void setScrollsItself(bool scrolls);
    // Renders the binding's value when it is not what the view shows.
    void syncFromBinding();
    void focusTextView();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void render(const QString& markdown, std::optional<qsizetype> caret);
    void textChanged();
    void selectionChanged();
    void restoreAfterCut();
    // The least height of a view: one empty line of body text. Asked for
    // on every layout of the column, so measured once.
    static double oneLineHeight(const EditorTheme& theme);
    int contentHeight() const;
    // Tells the layout of a new height, when it is one.
    void updateHeight();
    // Tells the layout that the view's size may have changed in any way.
    void sizeChanged();

    Binding m_markdown;
    EditorTheme m_theme;
    double m_oneLineHeight;
    QPointer<RichEditorController> m_controller;
    DecoratingTextView* m_textView = nullptr;
    std::optional<QString> m_storageMarkdown;
    bool m_programmaticUpdate = false;
    bool m_cutPending = false;
    std::optional<int> m_fillHeight;
    bool m_scrollsItself = false;
    std::optional<int> m_givenHeight;
};

}  // namespace verrin
