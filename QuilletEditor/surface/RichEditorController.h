#pragma once

// The editing logic of one text block: inline styles over the selection, the
// styles and block state at the caret (published for the toolbar), the guard
// of raw blocks, block commands and list editing (serialize with a caret
// marker, rewrite Markdown lines, render again), links and mentions. It edits the
// storage of its text view, which it holds weakly; the editor model owns it.
// Every change it makes itself empties the text view's undo history: only
// plain typing can be undone.

#include "QuilletEditor/AttributedString.h"
#include "QuilletEditor/EditorTheme.h"
#include "QuilletEditor/MarkdownEditorTypes.h"
#include "QuilletEditor/surface/BlockLineRewrites.h"

#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QUuid>

#include <functional>
#include <optional>

namespace verrin {

class DecoratingTextView;
class RichTextStorage;

class RichEditorController : public QObject {
    Q_OBJECT
public:
    using BlockCommand = BlockLineRewrites::BlockCommand;

    struct BlockState {
        int headingLevel = 0;
        bool bulletList = false;
        bool numberedList = false;
        bool quote = false;
        bool codeBlock = false;
        bool operator==(const BlockState&) const = default;
    };

    struct LinkRequest {
        QUuid id;
        QString text;
        std::optional<QString> url;  // the link being edited; none for a new one
    };

    // The first of these code points that the text does not hold marks the
    // caret in serialized Markdown, so a private character the user typed is
    // kept as it is; none when the text holds them all.
    static constexpr char16_t firstCaretMarker = 0xE002;
    static constexpr char16_t lastCaretMarker = 0xF8FF;
    static std::optional<QChar> caretMarker(const QString& text);

    explicit RichEditorController(QObject* parent = nullptr);

    DecoratingTextView* textView() const;
    void setTextView(DecoratingTextView* view);
    const std::optional<EditorTheme>& theme() const { return m_theme; }
    void setTheme(const EditorTheme& theme) { m_theme = theme; }
    std::function<void(const QString&)> onMarkdownChanged;
    std::function<void(const LinkRequest&)> onLinkRequested;
    // A query (possibly empty) opens or updates the mention picker; none closes it.
    std::function<void(const std::optional<QString>&)> onMentionQueryChanged;

    // Published; stateChanged() follows a change, from the event loop.
    bool activeBold() const { return m_bold; }
    bool activeItalic() const { return m_italic; }
    bool activeStrikethrough() const { return m_strikethrough; }
    bool activeCode() const { return m_code; }
    bool inList() const { return m_inList; }
    const BlockState& activeBlock() const { return m_block; }
    std::optional<CharacterRange> lastSelection() const { return m_lastSelection; }
    // True while the controller itself changes the storage.
    bool isEditing() const { return m_editing > 0; }

    void toggleBold();
    void toggleItalic();
    void toggleStrikethrough();
    void toggleInlineCode();
    void refreshActiveState();
    BlockState blockStateAtCaret() const;
    void resetTypingAttributes();
    // Typed text never carries decoration, nor a link's or mention's look
    // outside a link.
    void cleanTypingAttributes();
    void typingAttributesFromPreceding();
    bool editTouchesRawBlock(CharacterRange range) const;
    void commitEdit();

    void applyBlockCommand(BlockCommand command);
    // True when Return was handled here; false lets the view insert a line break.
    bool handleReturn();
    void indentAtCaret();
    void outdentOrUnlist();
    std::pair<QString, QString> splitMarkdownAtCaret() const;
    void placeCaretAtEnd();
    void placeCaretAtStart();
    // Shows the Markdown; the caret goes to the first `marker` in it.
    void renderMarkdown(const QString& markdown, std::optional<QChar> marker = std::nullopt);

    struct CaretLines {
        QStringList lines;
        qsizetype index = 0;
        QChar marker;
    };
    std::optional<CaretLines> markdownLinesAtCaret() const;

    std::optional<std::pair<CharacterRange, QString>> linkAt(qsizetype index) const;
    void requestLink();
    void insertLink(const QString& text, const QString& url);
    // Deletes the range as an edit of the controller.
    void deleteRangeProgrammatically(CharacterRange range);

    // Mentions: idle (neither field), typing after the "@" at the trigger
    // index, or editing the mention over the edit range.
    std::optional<qsizetype> mentionTriggerIndex() const { return m_mentionTriggerIndex; }
    std::optional<CharacterRange> mentionEditRange() const { return m_mentionEditRange; }
    // A typed query longer than this is no name: the mention closes.
    static constexpr qsizetype maxMentionQueryCharacters = 40;
    void armMentionTrigger(qsizetype index);
    void beginMentionEdit(CharacterRange range);
    void updateMentionQuery();
    void cancelMention();
    void insertMention(const MarkdownEditorTypes::Mention& mention);
    // Whether an "@" typed at `index` may open a mention: at the start or after white space.
    bool canStartMention(qsizetype index) const;
    struct MentionDeletion {
        CharacterRange range;
        bool touchedMention = false;
    };
    // The range grown to take every mention it touches whole.
    MentionDeletion mentionDeletionRange(CharacterRange range) const;
    // The whole mention that the character at `index` belongs to.
    std::optional<CharacterRange> mentionAt(qsizetype index) const;

Q_SIGNALS:
    void stateChanged();

private:
    RichTextStorage* storage() const;
    CharacterRange selection() const;
    void setSelection(CharacterRange range);
    QString serializedWithMarker(QChar marker) const;
    TextAttributes plainTypingAttributes() const;
    void renderRewrite(const BlockLineRewrites::Rewrite& rewrite, QChar marker);
    void toggleStyle(const std::function<bool(const TextAttributes&)>& present,
                     const std::function<void(TextAttributes&, bool apply)>& change);
    // Whether the typing attributes are a style toggled at a bare caret,
    // still at the caret or carried on by the text typed since.
    bool typingStyleIsPending() const;
    void reportMentionQuery(const std::optional<QString>& query);
    void publish(bool bold, bool italic, bool strikethrough, bool code, bool inList, BlockState block);

    QPointer<DecoratingTextView> m_textView;
    std::optional<EditorTheme> m_theme;
    std::optional<CharacterRange> m_lastSelection;
    std::optional<CharacterRange> m_linkEditRange;
    std::optional<qsizetype> m_mentionTriggerIndex;
    std::optional<CharacterRange> m_mentionEditRange;
    // A style toggled with nothing selected: where, and the format typing takes.
    struct PendingTyping {
        qsizetype at = 0;
        QTextCharFormat format;
    };
    std::optional<PendingTyping> m_pendingTyping;
    int m_editing = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_strikethrough = false;
    bool m_code = false;
    bool m_inList = false;
    BlockState m_block;
};

}  // namespace verrin
