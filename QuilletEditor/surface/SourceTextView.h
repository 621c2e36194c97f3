#pragma once

// Source mode: the page's Markdown as plain text in one font and one colour,
// edited directly. Every change the user types is written to the binding at
// once, applied to the binding's own text, so that its line endings and
// no-break spaces stay as they were; a binding value that differs from that
// text (a change made by the host) replaces it, and an equal one leaves the
// text and its caret alone. An optional bar above the text offers the host's
// picture and recording buttons, the switch back to rich text and the
// character counter; with none of the three buttons there is no bar.

#include "QuilletEditor/EditorTheme.h"
#include "QuilletEditor/SourceText.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace verrin {

class SourceTextView : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<QString()> read;
        std::function<void(const QString&)> write;
    };
    struct Options {
        std::function<void()> onImage;
        std::function<void()> onAudio;
        std::function<void()> onToggleMode;
        std::optional<QString> counter;
        std::optional<QColor> tint;
        QString textLabel;
        bool autofocus = false;
    };

    SourceTextView(Binding markdown, const EditorTheme& theme, Options options, QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return m_text; }
    // The bar above the text, or null when it has no button.
    QWidget* toolbar() const { return m_bar; }
    // The bar's button of this accessible name, if shown.
    QToolButton* button(const QString& name) const;
    void setCounter(const std::optional<QString>& counter);
    // The counter on the bar, or null when there is no bar.
    QLabel* counterLabel() const { return m_counter; }
    // Shows the binding's value when it differs from the text shown.
    void syncFromBinding();

private:
    QWidget* makeBar(const Options& options, const EditorTheme& theme);
    void contentsChanged(int position, int removed, int added);

    Binding m_markdown;
    EditorTheme m_theme;
    QWidget* m_bar = nullptr;
    QLabel* m_counter = nullptr;
    QPlainTextEdit* m_text = nullptr;
    // The binding's text, which the text view shows.
    SourceText m_source;
    bool m_programmaticUpdate = false;
};

}  // namespace verrin
