/*
 * Sits between the user's input and QTextEdit and decides which edits happen and who carries them
 * out. A key press is tried in turn as shortcut, Return, Tab, Shift+Tab, deletion, cut and typed
 * character; what is neither refused nor handled falls through to QTextEdit. Line breaks and
 * pasted text are written to the storage by insertTyped, while plain keys and cuts reach the
 * document through the base class. The controller is held weakly and may be null, so its uses are
 * guarded and plain typing works without it. Painting has three layers: bars, text, caret.
 */
#include "QuilletEditor/surface/DecoratingTextView.h"

#include "QuilletEditor/PasteboardMedia.h"

#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/TintedCaret.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace verrin {

namespace {

// From the left edge of a level's indentation to its bar, and the bar's width.
constexpr double barInset = 5;
constexpr double barWidth = 3;

bool isDeletion(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete
        || event.matches(QKeySequence::DeleteStartOfWord) || event.matches(QKeySequence::DeleteEndOfWord)
        || event.matches(QKeySequence::DeleteEndOfLine) || event.matches(QKeySequence::DeleteCompleteLine);
}

}  // namespace

const std::vector<DecoratingTextView::Shortcut>& DecoratingTextView::shortcuts()
{
    using Command = Shortcut::Command;
    // Built once, on the first call, and then shared. A new entry must name the unshifted key,
    // because commandFor turns shifted symbols back before it searches.
    static const std::vector<Shortcut> table{
        {Qt::Key_B, false, Command::bold},
        {Qt::Key_I, false, Command::italic},
        {Qt::Key_E, false, Command::inlineCode},
        {Qt::Key_K, false, Command::link},
        {Qt::Key_Apostrophe, false, Command::quote},
        {Qt::Key_X, true, Command::strikethrough},
        {Qt::Key_8, true, Command::bulletList},
        {Qt::Key_7, true, Command::numberedList},
        {Qt::Key_M, true, Command::mention},
    };
    return table;
}

std::optional<DecoratingTextView::Shortcut::Command> DecoratingTextView::commandFor(const QKeyEvent& event)
{
    // The keypad flag is dropped so that it can't make a difference to the match.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    const bool shift = modifiers & Qt::ShiftModifier;
    // With Shift held the key reports the shifted symbol of a digit on most
    // layouts: the unshifted key is what the table names.
    int key = event.key();
    // For example, Ctrl+Shift+8 may arrive as Key_Asterisk with Shift held; it becomes Key_8 and
    // finds the entry {Key_8, true}, the bullet list. A layout that reports the digit itself
    // reaches the same entry without this step.
    if (key == Qt::Key_Asterisk)
        key = Qt::Key_8;
    else if (key == Qt::Key_Ampersand)
        key = Qt::Key_7;
    else if (key == Qt::Key_QuoteDbl)
        key = Qt::Key_Apostrophe;
    for (const Shortcut& shortcut : shortcuts())
        if (shortcut.key == key && shortcut.shift == shift)
            return shortcut.command;
    return std::nullopt;
}

DecoratingTextView::DecoratingTextView(QWidget* parent) : QTextEdit(parent)
{
    // The view is the storage's parent and outlives it; the storage works on the view's own
    // document.
    m_storage = new RichTextStorage(document(), this);
    quoteBarColor = palette().color(QPalette::PlaceholderText);
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no document margin, the whole gap around the text comes from the viewport margins
    // below. Quote bars are placed in viewport coordinates and so need no correction for it.
    document()->setDocumentMargin(0);
    setViewportMargins(insetWidth, insetHeight, insetWidth, insetHeight);
    viewport()->setAutoFillBackground(false);
    // The line caret is the tinted one; a block caret is Qt's, which shows
    // the letter under it inverted.
    m_caret = TintedCaret::of(this);
    // The width of a block caret is measured again at each caret move, since the font under it may
    // change from one run of text to the next.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (blockCaret)
            setCursorWidth(QFontMetrics(currentCharFormat().font()).horizontalAdvance(u'M'));
    });
}

// False means that there is no controller and nothing ran. The host's mention switch isn't looked
// at here; key handling asks offers() first, and another caller who cares has to do the same.
bool DecoratingTextView::runShortcut(Shortcut::Command command)
{
    RichEditorController* controller = m_controller;
    if (!controller)
        return false;
    using Command = Shortcut::Command;
    switch (command) {
    case Command::bold: controller->toggleBold(); break;
    case Command::italic: controller->toggleItalic(); break;
    case Command::inlineCode: controller->toggleInlineCode(); break;
    case Command::link: controller->requestLink(); break;
    case Command::quote: controller->applyBlockCommand(RichEditorController::BlockCommand::quote); break;
    case Command::strikethrough: controller->toggleStrikethrough(); break;
    case Command::bulletList: controller->applyBlockCommand(RichEditorController::BlockCommand::bulletList); break;
    case Command::numberedList: controller->applyBlockCommand(RichEditorController::BlockCommand::numberedList); break;
    case Command::mention: startMentionAtCaret(); break;
    }
    return true;
}

bool DecoratingTextView::offers(Shortcut::Command command) const
{
    return m_controller && (command != Shortcut::Command::mention || mentionsEnabled);
}

// With a selection, the trigger is armed at its start, whichever end the caret is on.
void DecoratingTextView::startMentionAtCaret()
{
    if (m_controller)
        m_controller->armMentionTrigger(selectionRange().location);
}

// Must run before QTextEdit sees the key. If the key would take {9, 1} and the controller widens
// that to {4, 6}, the wider range is deleted here and the key is spent. If the range is already
// the right one, the result is false and the normal deletion goes on.
bool DecoratingTextView::deletedWholeMentions(CharacterRange range)
{
    if (!m_controller)
        return false;
    const RichEditorController::MentionDeletion deletion = m_controller->mentionDeletionRange(range);
    if (!deletion.touchedMention || deletion.range == range)
        return false;
    m_controller->deleteRangeProgrammatically(deletion.range);
    return true;
}

std::optional<CharacterRange> DecoratingTextView::mentionRange(const QPoint& point) const
{
    if (!m_controller)
        return std::nullopt;
    // The insertion point nearest the click, or the character before it: a
    // click on the right half of a mention's last character counts.
    const qsizetype index = cursorForPosition(point).position();
    // The position at the click is asked first, so it wins where both candidates lie in mentions.
    for (const qsizetype candidate : {index, index - 1})
        if (const std::optional<CharacterRange> mention = m_controller->mentionAt(candidate))
            return mention;
    return std::nullopt;
}

void DecoratingTextView::mousePressEvent(QMouseEvent* event)
{
    // Only a bare left click opens a mention. Shift+click and the other buttons keep their usual
    // meaning, so a selection can still be extended across one.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (mentionsEnabled && event->button() == Qt::LeftButton && modifiers == Qt::NoModifier)
        if (const std::optional<CharacterRange> mention = mentionRange(event->position().toPoint())) {
            // The caret stays where it was: the mention opens for editing.
            event->accept();
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            // Taking the focus can run the host's callback from focusInEvent, so the weak pointer
            // is tested again before it is used.
            if (m_controller)
                m_controller->beginMentionEdit(*mention);
            return;
        }
    QTextEdit::mousePressEvent(event);
}

void DecoratingTextView::setTypingAttributes(const QTextCharFormat& format)
{
    if (!textCursor().hasSelection())
        setCurrentCharFormat(format);
}

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press, and
// keyPressEvent then runs the command. A command that isn't offered is left unclaimed here:
// without mentions, Ctrl+Shift+M goes on to QTextEdit.
bool DecoratingTextView::event(QEvent* event)
{
    // The editor's shortcuts win over the window's while the text has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        const std::optional<Shortcut::Command> command = commandFor(*static_cast<QKeyEvent*>(event));
        if (command && offers(*command)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

CharacterRange DecoratingTextView::selectionRange() const
{
    // selectionStart is the lower end whichever way the user selected, so the length is never
    // negative. Without a selection the range is the caret's position with length 0.
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

bool DecoratingTextView::mayReplace(CharacterRange range) const
{
    return !RichTextStorage::cutsRawBlock(m_storage->text(), range);
}

// Works out beforehand what a deletion key is about to take, so that the range can be checked
// while the text is still whole. The cursor is a copy: moving it leaves the visible caret alone.
// With the caret at 7, Backspace gives {6, 1} and Delete gives {7, 1}; at the start of the
// document Backspace can't move and gives an empty range.
CharacterRange DecoratingTextView::deletionRange(const QKeyEvent& event) const
{
    const CharacterRange selected = selectionRange();
    if (selected.length > 0)
        return selected;
    QTextCursor cursor = textCursor();
    if (event.key() == Qt::Key_Backspace)
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    else if (event.key() == Qt::Key_Delete)
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    else if (event.matches(QKeySequence::DeleteStartOfWord))
        cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    else if (event.matches(QKeySequence::DeleteEndOfWord))
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    else
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void DecoratingTextView::report(QStringView replacement)
{
    if (onKeystroke)
        onKeystroke(MarkdownEditorTypes::classify(replacement));
}

void DecoratingTextView::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<Shortcut::Command> command = commandFor(*event); command && offers(*command)) {
        runShortcut(*command);
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Shift isn't excluded, so Shift+Return and the keypad's Enter take this path too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        report(u"\n");
        if (!mayReplace(selectionRange()))
            return;
        // True means that the controller made the edit itself, such as a new list item; a second
        // line break must not follow.
        if (m_controller && m_controller->handleReturn())
            return;
        insertTyped(QStringLiteral("\n"));
        return;
    }
    // Accepted even without a controller, so a bare Tab never puts a tab character into the text.
    // Tab with a modifier held goes on to the branches below.
    if (event->key() == Qt::Key_Tab && !(modifiers & ~Qt::NoModifier)) {
        event->accept();
        if (m_controller)
            m_controller->indentAtCaret();
        return;
    }
    if (event->key() == Qt::Key_Backtab) {
        event->accept();
        if (m_controller)
            m_controller->outdentOrUnlist();
        return;
    }
    if (isDeletion(*event)) {
        report(u"");
        const CharacterRange range = deletionRange(*event);
        if (!mayReplace(range)) {
            event->accept();
            return;
        }
        // Comes after the raw block check, so a refused deletion never gets as far as the
        // controller.
        if (deletedWholeMentions(range)) {
            event->accept();
            return;
        }
    } else if (event->matches(QKeySequence::Cut)) {
        if (!mayReplace(selectionRange())) {
            event->accept();
            return;
        }
        // The key still goes to QTextEdit below, which cuts whatever is selected by then. Widening
        // the selection first makes the clipboard and the removal agree.
        selectWholeMentions();
    } else if (!event->text().isEmpty() && event->text().front().isPrint()
               // A paste key may carry its letter: the paste reports itself.
               && !event->matches(QKeySequence::Paste)) {
        // Keys held with Ctrl often carry a control character as their text; the isPrint test
        // keeps those from being reported as typing.
        report(event->text());
        if (!mayReplace(selectionRange())) {
            event->accept();
            return;
        }
        // Has to come before QTextEdit inserts the character, which takes the typing format as it
        // stands at that moment.
        if (m_controller)
            m_controller->cleanTypingAttributes();
        armMentionAfter(event->text());
    }
    QTextEdit::keyPressEvent(event);
}

void DecoratingTextView::selectWholeMentions()
{
    if (!m_controller)
        return;
    const CharacterRange range = m_controller->mentionDeletionRange(selectionRange()).range;
    QTextCursor cursor = textCursor();
    // The anchor goes to the start and the caret to the end; KeepAnchor on the second call is what
    // makes it a selection.
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Called before the character is inserted, so the caret's position now is where the "@" will
// stand. With the caret at 12, the "@" lands at 12 and the trigger is armed at 12, although the
// caret has moved to 13 by then. The delayed call is tied to the controller and dropped if that is
// destroyed first.
void DecoratingTextView::armMentionAfter(const QString& typed)
{
    const CharacterRange range = selectionRange();
    if (typed != u"@" || !mentionsEnabled || !m_controller || range.length != 0
        || !m_controller->canStartMention(range.location))
        return;
    // Once the "@" is in the text.
    QTimer::singleShot(0, m_controller, [controller = m_controller, at = range.location] {
        if (controller)
            controller->armMentionTrigger(at);
    });
}

void DecoratingTextView::inputMethodEvent(QInputMethodEvent* event)
{
    const QString& committed = event->commitString();
    if (!committed.isEmpty())
        report(committed);
    // An event that only updates the composition text passes unchecked. One that replaces text is
    // checked even with nothing to commit, because it removes characters all the same.
    if ((!committed.isEmpty() || event->replacementLength() > 0) && !mayReplace(selectionRange())) {
        event->accept();
        return;
    }
    if (!committed.isEmpty()) {
        if (m_controller)
            m_controller->cleanTypingAttributes();
        armMentionAfter(committed);
    }
    QTextEdit::inputMethodEvent(event);
}

// Media counts only when the host has a paste handler, since without one nothing here could take
// it.
bool DecoratingTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText() || (onPasteMedia && PasteboardMedia::hasMedia(*source));
}

void DecoratingTextView::insertFromMimeData(const QMimeData* source)
{
    // Media is tried first, so content that carries both a picture and text goes to the host. When
    // the host returns false, the text is used instead.
    if (onPasteMedia)
        if (std::optional<MarkdownEditorTypes::PastedMedia> media = PasteboardMedia::read(*source);
            media && onPasteMedia(*media))
            return;
    // Formatted text from elsewhere comes in as its plain characters.
    if (!source->hasText())
        return;
    const QString text = source->text();
    report(text);
    if (mayReplace(selectionRange()))
        insertTyped(text);
}

void DecoratingTextView::insertTyped(const QString& text)
{
    // Through the storage, so that a line break typed or pasted ends its
    // line with the typed text's attributes, not with a copy of the line
    // feed it splits.
    if (m_controller)
        m_controller->cleanTypingAttributes();
    // Read only after the clean-up above, which may change the current format.
    TextAttributes typing = RichTextStorage::attributes(currentCharFormat());
    typing.remove(QuilletAttributes::decoration());
    const CharacterRange range = selectionRange();
    QString plain = text;
    // The pair has to be replaced before the lone carriage return; the other way round "\r\n"
    // would turn into two line breaks.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    m_storage->replace(range, AttributedString(plain, typing));
    QTextCursor cursor = textCursor();
    // Counts the converted text, not the original: "a\r\nb" inserted at 10 is three characters
    // long by now, so the caret goes to 13.
    cursor.setPosition(int(range.location + plain.size()));
    setTextCursor(cursor);
}

void DecoratingTextView::dropEvent(QDropEvent* event)
{
    const QTextCursor target = cursorForPosition(event->position().toPoint());
    const bool moving = event->source() == this && event->dropAction() == Qt::MoveAction;
    // The drop point is tested as an empty range, since a drop inserts there without replacing
    // what surrounds it.
    if (!mayReplace({target.position(), 0}) || (moving && !mayReplace(selectionRange()))) {
        event->ignore();
        return;
    }
    QTextEdit::dropEvent(event);
}

void DecoratingTextView::focusInEvent(QFocusEvent* event)
{
    // The base class goes first, so the view has finished its own focus handling when the host is
    // told.
    QTextEdit::focusInEvent(event);
    if (onBecomeFirstResponder)
        onBecomeFirstResponder();
}

std::vector<QRectF> DecoratingTextView::quoteBarRects(const QRectF& area) const
{
    std::vector<QRectF> rects;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Turns document coordinates into viewport coordinates; subtracting it, as the hit test below
    // does, goes the other way.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QTextBlock first = document()->begin();
    // Starts at the paragraph under the top of the area, to spare long documents a walk from the
    // beginning. The hit test gives -1 when it finds nothing, which becomes position 0.
    if (!area.isNull())
        first = document()->findBlock(std::max(0, layout->hitTest(area.topLeft() - offset, Qt::FuzzyHit)));
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // Paragraphs run from top to bottom, so the first one below the area ends the search.
        if (!area.isNull() && layout->blockBoundingRect(block).translated(offset).top() > area.bottom())
            break;
        const std::optional<qint64> depth =
            RichTextStorage::lineFeedAttributes(block.blockFormat()).integer(QuilletAttributes::quoteDepth());
        if (!depth || *depth < 1)
            continue;
        const QRectF bounds = layout->blockBoundingRect(block).translated(offset);
        // Depth 2 with the default step of 26 gives bars at x = 5 and x = 31, each 3 wide and as
        // tall as the paragraph.
        for (qint64 level = 1; level <= *depth; ++level)
            rects.emplace_back(quoteIndentStep * double(level - 1) + barInset, bounds.top(), barWidth, bounds.height());
    }
    return rects;
}

// Each painter here is confined to a scope so that it has ended before another begins: QTextEdit
// opens its own on the same viewport, and Qt allows one active painter per device.
void DecoratingTextView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        for (const QRectF& rect : quoteBarRects(event->rect()))
            painter.fillRect(rect, quoteBarColor);
    }
    QTextEdit::paintEvent(event);
    if (!blockCaret) {
        QPainter painter(viewport());
        m_caret->paint(painter, caretColor());
    }
}

QColor DecoratingTextView::caretColor() const
{
    if (m_controller && m_controller->theme())
        return m_controller->theme()->tint();
    return palette().color(QPalette::Text);
}

}  // namespace verrin
