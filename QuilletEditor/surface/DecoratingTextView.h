#pragma once

// The text view of one text block: a QTextEdit over the block's
// RichTextStorage, with what the plain view lacks: bars to the left of quoted
// paragraphs (one per quote level, drawn behind the text), a caret in the
// tint or an optional block caret, the editor's shortcuts, Return, Tab and
// Shift+Tab handed to the controller, paste as plain text (or media to the
// host), and edits that would cut a raw block refused wherever they come in:
// keys, input methods, paste, drop and cut. A mention is one piece: a
// deletion takes it whole, and a plain click on it edits it.

#include "QuilletEditor/MarkdownEditorTypes.h"
#include "QuilletEditor/surface/RichEditorController.h"

#include <QColor>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <vector>

namespace verrin {

class RichTextStorage;
class TintedCaret;

class DecoratingTextView : public QTextEdit {
    Q_OBJECT
public:
    // One key equivalent: Ctrl with the unshifted key, and Shift or not.
    struct Shortcut {
        Qt::Key key;
        bool shift = false;
        enum class Command {
            bold,
            italic,
            inlineCode,
            link,
            quote,
            strikethrough,
            bulletList,
            numberedList,
            mention,  // starts a mention at the caret
        } command;
    };
    static const std::vector<Shortcut>& shortcuts();
    // The command of a key event: Ctrl must be held, Shift decides the group,
    // and Alt or Meta with them matches nothing.
    static std::optional<Shortcut::Command> commandFor(const QKeyEvent& event);

    explicit DecoratingTextView(QWidget* parent = nullptr);

    // Around the text.
    static constexpr int insetWidth = 5;
    static constexpr int insetHeight = 6;

    RichTextStorage* storage() const { return m_storage; }
    RichEditorController* editorController() const { return m_controller; }
    void setEditorController(RichEditorController* controller) { m_controller = controller; }

    QColor quoteBarColor;
    double quoteIndentStep = 26;
    bool blockCaret = false;
    std::function<void()> onBecomeFirstResponder;
    // The host's paste handler; true when it took the media.
    std::function<bool(const MarkdownEditorTypes::PastedMedia&)> onPasteMedia;
    // Told first of every change the user types (keys, input methods,
    // pastes), whether or not it is then let through: one that would cut a
    // raw block is refused after it was told.
    std::function<void(MarkdownEditorTypes::Keystroke)> onKeystroke;
    // Whether the host offers mentions: "@" after a space opens one, so do
    // Ctrl+Shift+M and a plain click on a mention.
    bool mentionsEnabled = false;

    // The quote bars in viewport coordinates, of the paragraphs that meet
    // `area` (all of them without one).
    std::vector<QRectF> quoteBarRects(const QRectF& area = {}) const;

    bool runShortcut(Shortcut::Command command);
    // The format typed text takes. With a selection nothing changes: setting
    // the current format would restyle the selected text, and typing over it
    // takes the attributes of its first character.
    void setTypingAttributes(const QTextCharFormat& format);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CharacterRange selectionRange() const;
    // Whether replacing the selection (or what a deletion key takes) may go ahead.
    bool mayReplace(CharacterRange range) const;
    CharacterRange deletionRange(const QKeyEvent& event) const;
    void report(QStringView replacement);
    void insertTyped(const QString& text);
    // Whether the command can run here: a mention needs the host's mentions.
    bool offers(Shortcut::Command command) const;
    // A deletion that would take part of a mention takes all of it, as the
    // controller's edit; true when it did.
    bool deletedWholeMentions(CharacterRange range);
    void startMentionAtCaret();
    // Cut takes the mentions the selection touches whole.
    void selectWholeMentions();
    // After an "@" typed where a mention may start, the mention opens.
    void armMentionAfter(const QString& typed);
    std::optional<CharacterRange> mentionRange(const QPoint& point) const;
    // The controller's tint, else the text's colour.
    QColor caretColor() const;

    RichTextStorage* m_storage = nullptr;
    TintedCaret* m_caret = nullptr;
    QPointer<RichEditorController> m_controller;
};

}  // namespace verrin
