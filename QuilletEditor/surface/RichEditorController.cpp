/*
 * Carries out formatting, block, link and mention commands on the text view's storage and reports
 * the outcome. Inline, link and mention edits change the storage in place and end in commitEdit().
 * Block commands write the text as Markdown with a spare character marking the caret, rewrite its
 * lines, and render the whole text again through renderMarkdown(). Both routes clear the undo
 * history, hand out the new Markdown and refresh the state at the caret, which is published on a
 * later turn of the event loop. m_editing is raised while the controller itself changes the
 * storage.
 */
#include "QuilletEditor/surface/RichEditorController.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/StorageSerializer.h"
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/RichTextStorage.h"

#include "base/UnicodeText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace verrin {

namespace {

using Rewrite = BlockLineRewrites::Rewrite;

// Headings are larger than body text by more than this, so their own bold
// face never counts as bold.
constexpr double boldSizeSlack = 0.5;

// The paragraph (between line feeds) around an index.
CharacterRange paragraphAround(const QString& text, qsizetype index)
{
    // Index 0 is handled apart because lastIndexOf() counts a negative start from the end of the
    // text. In "ab\ncd" index 2, the line feed itself, still belongs to the first paragraph {0,
    // 2}, while index 3 gives {3, 2}.
    const qsizetype start = index > 0 ? text.lastIndexOf(u'\n', index - 1) + 1 : 0;
    qsizetype end = text.indexOf(u'\n', index);
    if (end < 0)
        end = text.size();
    return {start, end - start};
}

bool isHeadingRun(const TextAttributes& attributes)
{
    // Asks the serializer about a one-character probe, so a run counts as a heading here by the
    // same rule that reads the structure of whole lines.
    return StorageSerializer::lineStructure(AttributedString(QStringLiteral("x"), attributes)).leaf.kind
        == StorageSerializer::Leaf::Kind::heading;
}

std::optional<QFont> fontOf(const TextAttributes& attributes)
{
    return attributes.get<QFont>(TextAttribute::font());
}

}  // namespace

std::optional<QChar> RichEditorController::caretMarker(const QString& text)
{
    // The marker must not occur in the text, or the search for it in the Markdown could stop at
    // the user's own character. With every candidate taken there is none, and the block commands
    // then leave the text as it is.
    for (char16_t c = firstCaretMarker; c <= lastCaretMarker; ++c)
        if (!text.contains(QChar(c)))
            return QChar(c);
    return std::nullopt;
}

RichEditorController::RichEditorController(QObject* parent) : QObject(parent) {}

DecoratingTextView* RichEditorController::textView() const
{
    return m_textView;
}

void RichEditorController::setTextView(DecoratingTextView* view)
{
    m_textView = view;
}

RichTextStorage* RichEditorController::storage() const
{
    // Null without a view, which is why the commands test the storage before they call
    // selection(): that one uses the view unchecked.
    return m_textView ? m_textView->storage() : nullptr;
}

CharacterRange RichEditorController::selection() const
{
    const QTextCursor cursor = m_textView->textCursor();
    // Start and length come out the same whichever end of the selection the caret is at.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void RichEditorController::setSelection(CharacterRange range)
{
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(int(range.location));
    // The caret lands at the end of the range, so a selection made backwards and then restored
    // through here runs forwards.
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
}

// Inline toggles --------------------------------------------------------------

void RichEditorController::toggleStyle(const std::function<bool(const TextAttributes&)>& present,
                                       const std::function<void(TextAttributes&, bool apply)>& change)
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    const CharacterRange range = selection();
    if (range.length < 1) {
        // With nothing selected the style goes to the text typed next, on
        // top of the clean typing attributes (never a link's look).
        cleanTypingAttributes();
        TextAttributes typing = RichTextStorage::attributes(m_textView->currentCharFormat());
        // Bold, italic and code alter a font that is already there, so a format without one starts
        // from the theme's plain attributes.
        if (!fontOf(typing) && m_theme)
            typing = plainTypingAttributes();
        change(typing, !present(typing));
        const QTextCharFormat format = RichTextStorage::charFormat(typing);
        m_textView->setTypingAttributes(format);
        // Place and format are both remembered: typingStyleIsPending() needs them to tell this
        // choice from a format the view picked up by itself.
        m_pendingTyping = PendingTyping{range.location, format};
        refreshActiveState();
        return;
    }
    // The style is taken away only when every run in the selection has it. A selection that is
    // half bold becomes bold throughout, and a second toggle then clears it.
    bool everywhere = true;
    text->text().forEachRun(range, [&](const TextAttributes& attributes, CharacterRange) {
        everywhere = everywhere && present(attributes);
    });
    ++m_editing;
    text->changeAttributes(range, [&](TextAttributes& attributes) { change(attributes, !everywhere); });
    --m_editing;
    // Restored before commitEdit(), which reads the selection to work out the state to publish.
    setSelection(range);
    commitEdit();
}

void RichEditorController::toggleBold()
{
    toggleStyle(
        [](const TextAttributes& attributes) {
            // A heading's face is bold of its own accord, so only the strong attribute tells
            // whether the user made this run bold.
            if (isHeadingRun(attributes))
                return attributes.flag(QuilletAttributes::strong());
            const std::optional<QFont> font = fontOf(attributes);
            return font && font->bold();
        },
        [](TextAttributes& attributes, bool apply) {
            if (std::optional<QFont> font = fontOf(attributes)) {
                font->setBold(apply);
                attributes.set(TextAttribute::font(), *font);
            }
            // Set along with the font on body text as well, so the attribute and the face agree
            // wherever bold is toggled.
            attributes.set(QuilletAttributes::strong(), apply ? QVariant(true) : QVariant());
        });
}

void RichEditorController::toggleItalic()
{
    toggleStyle(
        [](const TextAttributes& attributes) {
            // Italic has no attribute beside the font, so a run without a font neither counts as
            // italic nor becomes so.
            const std::optional<QFont> font = fontOf(attributes);
            return font && font->italic();
        },
        [](TextAttributes& attributes, bool apply) {
            if (std::optional<QFont> font = fontOf(attributes)) {
                font->setItalic(apply);
                attributes.set(TextAttribute::font(), *font);
            }
        });
}

void RichEditorController::toggleStrikethrough()
{
    // Being there at all is what counts, whatever line style the attribute holds.
    toggleStyle([](const TextAttributes& attributes) { return attributes.contains(TextAttribute::strikethroughStyle()); },
                [](TextAttributes& attributes, bool apply) {
                    attributes.set(TextAttribute::strikethroughStyle(), apply ? QVariant(qint64(1)) : QVariant());
                });
}

void RichEditorController::toggleInlineCode()
{
    if (!m_theme)
        return;
    const EditorTheme theme = *m_theme;
    toggleStyle([](const TextAttributes& attributes) { return attributes.contains(QuilletAttributes::inlineCode()); },
                [theme](TextAttributes& attributes, bool apply) {
                    const std::optional<QFont> old = fontOf(attributes);
                    if (old) {
                        // The whole font is exchanged, size included, and only bold and italic are
                        // carried over: bold italic text becomes bold italic code, and returns to
                        // bold italic body text when code is switched off.
                        QFont font = apply ? theme.codeFont() : theme.bodyFont();
                        font.setBold(old->bold());
                        font.setItalic(old->italic());
                        attributes.set(TextAttribute::font(), font);
                    }
                    attributes.set(TextAttribute::backgroundColor(),
                                   apply ? QVariant(theme.codeBackgroundColor()) : QVariant());
                    attributes.set(QuilletAttributes::inlineCode(), apply ? QVariant(true) : QVariant());
                });
}

// State at the caret ----------------------------------------------------------

void RichEditorController::commitEdit()
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    // The document's own undo cannot step back over an edit committed here.
    m_textView->document()->clearUndoRedoStacks();
    m_textView->updateGeometry();
    // Callers lower m_editing before they commit, so this callback runs outside the guarded
    // change.
    if (onMarkdownChanged)
        onMarkdownChanged(StorageSerializer::serializeStorage(text->text()));
    refreshActiveState();
}

void RichEditorController::refreshActiveState()
{
    // Recorded before the early returns below, so it is up to date even when no state is
    // published.
    if (m_textView)
        m_lastSelection = selection();
    RichTextStorage* text = storage();
    const bool pending = typingStyleIsPending();
    // Empty text shows everything off, unless a style was toggled for the first character to be
    // typed.
    if (!text || (text->length() == 0 && !pending)) {
        publish(false, false, false, false, false, {});
        return;
    }
    const CharacterRange range = selection();
    // A bare caret shows the style of the character before it: at 5 it looks at 4, and at 0 it
    // looks at 0. A selection shows the style of its first character, although a toggle weighs all
    // of its runs.
    const qsizetype examined = range.length > 0 ? range.location : std::max<qsizetype>(0, range.location - 1);
    if (examined >= text->length() && !pending)
        return;
    // A style toggled for what is typed next shows at the caret.
    const TextAttributes attributes = pending ? RichTextStorage::attributes(m_textView->currentCharFormat())
                                              : text->text().attributesAt(examined);
    const std::optional<QFont> font = fontOf(attributes);
    // With a body size of 17 the limit is 17.5, so bold text of 17 points shows as bold and a
    // heading of 24 points does not.
    const double threshold = (m_theme ? m_theme->bodyFont().pointSizeF() : 17) + boldSizeSlack;
    const bool bold = font && font->bold() && font->pointSizeF() <= threshold;
    const bool italic = font && font->italic();
    const bool strikethrough = attributes.contains(TextAttribute::strikethroughStyle());
    // Within a code block the inline code button stays off, even where the run carries that
    // attribute too.
    const bool code = attributes.contains(QuilletAttributes::inlineCode()) && !attributes.contains(QuilletAttributes::codeBlock());
    const CharacterRange paragraph = paragraphAround(text->text().string(), std::min(examined, text->length()));
    // A list is recognised here by the decoration at the very start of the paragraph; an empty
    // paragraph never counts.
    const bool inList = paragraph.length > 0
        && text->text().attributesAt(paragraph.location).flag(QuilletAttributes::decoration());
    publish(bold, italic, strikethrough, code, inList, blockStateAtCaret());
}

void RichEditorController::publish(bool bold, bool italic, bool strikethrough, bool code, bool inList,
                                   BlockState block)
{
    // Published from the event loop, never inside the change that led here.
    QTimer::singleShot(0, this, [=, this] {
        // Compared when the timer fires, not when it was set. Of several calls in one turn each is
        // measured against the one before, and the last one stands.
        const bool changed = m_bold != bold || m_italic != italic || m_strikethrough != strikethrough
            || m_code != code || m_inList != inList || m_block != block;
        m_bold = bold;
        m_italic = italic;
        m_strikethrough = strikethrough;
        m_code = code;
        m_inList = inList;
        m_block = block;
        // All fields are stored by now, so a slot that reads them sees one complete state.
        if (changed)
            Q_EMIT stateChanged();
    });
}

RichEditorController::BlockState RichEditorController::blockStateAtCaret() const
{
    RichTextStorage* text = storage();
    if (!text)
        return {};
    const qsizetype caret = std::min(selection().location, text->length());
    const CharacterRange paragraph = paragraphAround(text->text().string(), caret);
    // An empty paragraph has no character to ask, so a space in the current typing format stands
    // in for it. This is how an empty heading or list item is still known as one.
    const AttributedString probe = paragraph.length == 0
        ? AttributedString(QStringLiteral(" "), RichTextStorage::attributes(m_textView->currentCharFormat()))
        : text->text().substring(paragraph);
    const StorageSerializer::Structure structure = StorageSerializer::lineStructure(probe);
    BlockState state;
    if (structure.leaf.kind == StorageSerializer::Leaf::Kind::heading)
        state.headingLevel = int(structure.leaf.level);
    state.codeBlock = structure.leaf.kind == StorageSerializer::Leaf::Kind::codeBlock;
    // Walked from the back, passing over quotes and stopping at the first container of another
    // kind. A quote followed by a bullet list sets bulletList; a bullet list followed by an
    // ordered one sets numberedList alone.
    for (auto it = structure.containers.rbegin(); it != structure.containers.rend(); ++it) {
        if (*it == StorageSerializer::Container::quote)
            continue;
        state.bulletList = *it == StorageSerializer::Container::bulletList;
        state.numberedList = *it == StorageSerializer::Container::orderedList;
        break;
    }
    // A quote counts at any depth, so quote may be set together with a list.
    for (StorageSerializer::Container container : structure.containers)
        state.quote = state.quote || container == StorageSerializer::Container::quote;
    return state;
}

bool RichEditorController::typingStyleIsPending() const
{
    // A selection ends the wait, because a toggle then applies to the selected text.
    if (!m_pendingTyping || !m_textView || m_textView->textCursor().hasSelection())
        return false;
    const int caret = m_textView->textCursor().position();
    if (caret == m_pendingTyping->at)
        return true;
    // Typed on from there: the character before the caret took the format.
    QTextCursor before(m_textView->document());
    before.setPosition(caret);
    // The style toggled at 4 is still pending with the caret at 6 if the character before the
    // caret has that format. Once the caret is in a block that begins after 4, as after a Return,
    // it is not.
    return caret > m_pendingTyping->at && before.block().position() <= m_pendingTyping->at
        && before.charFormat() == m_pendingTyping->format;
}

void RichEditorController::resetTypingAttributes()
{
    if (!m_textView || !m_theme)
        return;
    // Cleared first, so that no later check takes the plain format set below for the user's
    // choice.
    m_pendingTyping.reset();
    m_textView->setTypingAttributes(RichTextStorage::charFormat(plainTypingAttributes()));
}

TextAttributes RichEditorController::plainTypingAttributes() const
{
    TextAttributes typing;
    // Needs both a view and a theme; the callers check.
    typing.set(TextAttribute::font(), m_theme->bodyFont());
    typing.set(TextAttribute::foregroundColor(), m_theme->textColor());
    const auto& intent = TextAttribute::presentationIntent();
    // The intent says which block the text belongs to. It is carried over so that text typed in a
    // list item or heading stays there while everything else is reset.
    typing.set(intent, RichTextStorage::attributes(m_textView->currentCharFormat()).value(intent));
    return typing;
}

void RichEditorController::cleanTypingAttributes()
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    // A style the user toggled for the text typed next is theirs to keep.
    if (typingStyleIsPending())
        return;
    m_pendingTyping.reset();
    TextAttributes typing = RichTextStorage::attributes(m_textView->currentCharFormat());
    // Text typed beside a raw Markdown block must not become part of it, so none of its attributes
    // but the intent are kept.
    if (typing.contains(QuilletAttributes::rawMarkdownBlock())) {
        resetTypingAttributes();
        return;
    }
    // Text typed straight after a list's marker would otherwise take on the decoration attribute
    // and pass for part of the marker. The other attributes stay.
    if (typing.contains(QuilletAttributes::decoration())) {
        typing.remove(QuilletAttributes::decoration());
        m_textView->setTypingAttributes(RichTextStorage::charFormat(typing));
    }
    const bool styled = typing.contains(QuilletAttributes::link()) || typing.contains(QuilletAttributes::mention())
        || typing.contains(TextAttribute::backgroundColor()) || typing.contains(TextAttribute::underlineStyle());
    if (!styled)
        return;
    const CharacterRange range = selection();
    const qsizetype caret = range.location;
    const AttributedString& string = text->text();
    // The link goes on only with the caret strictly inside it, where the characters on both sides
    // have the same address. For a link over characters 3 to 6, a caret at 5 keeps it, while 3 and
    // 7 are its edges and text typed there is plain. A mention is never extended.
    const bool insideLink = range.length == 0 && caret >= 1 && caret < string.length()
        && !string.attributesAt(caret).contains(QuilletAttributes::mention())
        && string.attributesAt(caret).string(QuilletAttributes::link())
        && string.attributesAt(caret).string(QuilletAttributes::link())
            == string.attributesAt(caret - 1).string(QuilletAttributes::link());
    if (!insideLink)
        resetTypingAttributes();
}

void RichEditorController::typingAttributesFromPreceding()
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    // Goes back over decoration to the nearest real text, across line feeds if need be. At the
    // start of the text, or with only decoration before the caret, the typing attributes stay as
    // they are.
    for (qsizetype i = std::min(selection().location, text->length()) - 1; i >= 0; --i) {
        TextAttributes attributes = text->text().attributesAt(i);
        if (attributes.contains(QuilletAttributes::decoration()))
            continue;
        // Bold, italic and the block are inherited; what belongs to one link, mention or
        // highlighted piece is not.
        for (const AttributeKey* key : {&QuilletAttributes::link(), &QuilletAttributes::mention(),
                                        &TextAttribute::backgroundColor(), &TextAttribute::underlineStyle()})
            attributes.remove(*key);
        m_textView->setTypingAttributes(RichTextStorage::charFormat(attributes));
        return;
    }
}

bool RichEditorController::editTouchesRawBlock(CharacterRange range) const
{
    RichTextStorage* text = storage();
    return text && RichTextStorage::cutsRawBlock(text->text(), range);
}

// Block commands ------------------------------------------------------------------

QString RichEditorController::serializedWithMarker(QChar marker) const
{
    RichTextStorage* text = storage();
    // The marker goes into a copy, so the storage and the view never see it. The storage must
    // exist; callers have tested it by the time they have a marker.
    AttributedString copy = text->text();
    const qsizetype at = std::min(selection().location, copy.length());
    TextAttributes attributes;
    const auto& intent = TextAttribute::presentationIntent();
    // The marker takes the block of the character it is put before, or of the last one at the end
    // of the text, so that it is written on the caret's own line. It takes no other attribute, so
    // no link or bold stretches over it.
    if (at < copy.length())
        attributes.set(intent, copy.attributesAt(at).value(intent));
    else if (!copy.isEmpty() && !copy.string().endsWith(u'\n'))
        attributes.set(intent, copy.attributesAt(copy.length() - 1).value(intent));
    else
        // An empty last paragraph has no character of its own: the typing
        // attributes that its render left say which block it is.
        attributes.set(intent, RichTextStorage::attributes(m_textView->currentCharFormat()).value(intent));
    copy.replaceCharacters({at, 0}, AttributedString(QString(marker), attributes));
    return StorageSerializer::serializeStorage(copy);
}

std::optional<RichEditorController::CaretLines> RichEditorController::markdownLinesAtCaret() const
{
    RichTextStorage* text = storage();
    if (!text)
        return std::nullopt;
    const std::optional<QChar> marker = caretMarker(text->text().string());
    if (!marker)
        return std::nullopt;
    // The lines still contain the marker, which the rewrites and renderMarkdown() need to find the
    // caret again.
    const QStringList lines = serializedWithMarker(*marker).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(*marker))
            return CaretLines{lines, i, *marker};
    return std::nullopt;
}

void RichEditorController::applyBlockCommand(BlockCommand command)
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    const std::optional<QChar> marker = caretMarker(text->text().string());
    if (!marker)
        return;
    // Without a rewrite nothing is rendered, so the text, the selection and the undo history stay
    // untouched.
    if (const std::optional<QString> rewritten =
            BlockLineRewrites::rewriteCaretLine(serializedWithMarker(*marker), command, *marker))
        renderMarkdown(*rewritten, *marker);
}

bool RichEditorController::handleReturn()
{
    // True means the key has been dealt with here. On every false the text is unchanged, so the
    // usual line break can follow.
    if (!m_textView || selection().length != 0)
        return false;
    // Lines of code take a line break of their own, whatever they begin with.
    if (blockStateAtCaret().codeBlock)
        return false;
    const std::optional<CaretLines> caret = markdownLinesAtCaret();
    if (!caret)
        return false;
    const std::optional<Rewrite> rewrite = BlockLineRewrites::returnRewrite(caret->lines, caret->index, caret->marker);
    if (!rewrite)
        return false;
    renderRewrite(*rewrite, caret->marker);
    return true;
}

void RichEditorController::renderRewrite(const Rewrite& rewrite, QChar marker)
{
    // Rendering comes first because it sets the typing attributes from the marker's block. A
    // choice made earlier would be overwritten, and the plain reset reads the block from the
    // format that rendering leaves.
    renderMarkdown(rewrite.markdown, marker);
    if (rewrite.typing == Rewrite::Typing::plain && m_theme) {
        resetTypingAttributes();
    } else if (rewrite.typing == Rewrite::Typing::fromPreceding) {
        typingAttributesFromPreceding();
    }
}

void RichEditorController::indentAtCaret()
{
    const std::optional<CaretLines> caret = markdownLinesAtCaret();
    if (!caret)
        return;
    // No result means the line cannot be indented, and the text is not rendered again.
    if (const std::optional<QStringList> lines = BlockLineRewrites::indentLine(caret->lines, caret->index))
        renderMarkdown(lines->join(u'\n'), caret->marker);
}

void RichEditorController::outdentOrUnlist()
{
    const std::optional<CaretLines> caret = markdownLinesAtCaret();
    if (!caret)
        return;
    // The rewrite also says how typing goes on, so it is applied through renderRewrite() and not
    // rendered directly.
    if (const std::optional<Rewrite> rewrite = BlockLineRewrites::outdentOrUnlist(caret->lines, caret->index))
        renderRewrite(*rewrite, caret->marker);
}

std::pair<QString, QString> RichEditorController::splitMarkdownAtCaret() const
{
    RichTextStorage* text = storage();
    if (!text)
        return {};
    const std::optional<QChar> marker = caretMarker(text->text().string());
    // Without a free marker the caret cannot be found in the Markdown, so the whole text goes into
    // the first half and none is lost.
    if (!marker)
        return {StorageSerializer::serializeStorage(text->text()), {}};
    const QString markdown = serializedWithMarker(*marker);
    const qsizetype at = markdown.indexOf(*marker);
    // Only line breaks are trimmed; spaces stay, since indentation has a meaning in Markdown.
    auto trimmedLineBreaks = [](QString piece) {
        while (piece.startsWith(u'\n') || piece.startsWith(u'\r'))
            piece.remove(0, 1);
        while (piece.endsWith(u'\n') || piece.endsWith(u'\r'))
            piece.chop(1);
        return piece;
    };
    // With the caret before "two" in "one\n\ntwo" the halves are "one" and "two". The split is at
    // the start of a selection, so the selected text goes into the second half.
    return {trimmedLineBreaks(markdown.left(at)), trimmedLineBreaks(markdown.mid(at + 1))};
}

void RichEditorController::placeCaretAtEnd()
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    const QString markdown = StorageSerializer::serializeStorage(text->text()).trimmed();
    const QString last = markdown.section(u'\n', -1);
    const std::optional<QChar> marker = caretMarker(markdown);
    // After a quote or list the caret would land inside that block, so an empty paragraph is
    // added: "- a" is followed by a blank line and the marker. This renders the text and reports a
    // change, while the other branch only moves the caret.
    if (marker && (last.startsWith(u'>') || BlockLineRewrites::listItemInfo(last)))
        renderRewrite({markdown + QStringLiteral("\n\n") + *marker, Rewrite::Typing::plain}, *marker);
    else
        setSelection({text->length(), 0});
}

void RichEditorController::placeCaretAtStart()
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    const QString markdown = StorageSerializer::serializeStorage(text->text()).trimmed();
    const QString first = markdown.section(u'\n', 0, 0);
    const std::optional<QChar> marker = caretMarker(markdown);
    // The same at the start: an empty paragraph goes in front when the text opens with a quote or
    // list, because there would be no place to type before it.
    if (marker && (first.startsWith(u'>') || BlockLineRewrites::listItemInfo(first)))
        renderRewrite({*marker + QStringLiteral("\n\n") + markdown, Rewrite::Typing::plain}, *marker);
    else
        setSelection({0, 0});
}

void RichEditorController::renderMarkdown(const QString& markdown, std::optional<QChar> marker)
{
    RichTextStorage* text = storage();
    if (!text || !m_theme)
        return;
    // Read before the text is replaced. It is used when no marker is given or the marker did not
    // survive styling, and is cut to the new length.
    const qsizetype remembered = selection().location;
    AttributedString styled =
        DisplayStyler::styledText(MarkdownBlockPreserver::attributedMarkdown(markdown), *m_theme);
    qsizetype caret = std::min(styled.length(), remembered);
    std::optional<TextAttributes> typing;
    if (marker) {
        if (const qsizetype at = styled.string().indexOf(*marker); at >= 0) {
            // Typing goes on in the marker's block, also where the block is
            // left without a character of its own.
            typing = styled.attributesAt(at);
            typing->remove(QuilletAttributes::decoration());
            // Taken out before the text reaches the storage, so the marker never shows.
            styled.deleteCharacters({at, 1});
            caret = at;
        }
    }
    // The remembered position belongs to the old text and would mean nothing in the new one.
    m_pendingTyping.reset();
    ++m_editing;
    text->setText(styled);
    m_textView->document()->clearUndoRedoStacks();
    setSelection({std::min(styled.length(), caret), 0});
    // Set after the caret is placed, since moving the caret can make the view take up the format
    // it finds there.
    if (typing)
        m_textView->setTypingAttributes(RichTextStorage::charFormat(*typing));
    --m_editing;
    m_textView->updateGeometry();
    // Reports the Markdown that was given, less the marker, and not a fresh serialization of the
    // rendered text.
    if (onMarkdownChanged)
        onMarkdownChanged(marker ? QString(markdown).remove(*marker) : markdown);
    refreshActiveState();
}

// Links ---------------------------------------------------------------------------

std::optional<std::pair<CharacterRange, QString>> RichEditorController::linkAt(qsizetype index) const
{
    RichTextStorage* text = storage();
    if (!text || index < 0 || index >= text->length())
        return std::nullopt;
    const AttributedString& string = text->text();
    // A mention carries a link attribute as well, so it is ruled out first; otherwise it could be
    // edited as an ordinary link.
    if (string.attributesAt(index).contains(QuilletAttributes::mention()))
        return std::nullopt;
    CharacterRange range;
    // Also fills the range with the run of this link, which a later insertLink() replaces as a
    // whole.
    const QVariant url = string.attribute(QuilletAttributes::link(), index, &range);
    if (url.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return std::pair{range, url.toString()};
}

void RichEditorController::requestLink()
{
    RichTextStorage* text = storage();
    if (!text)
        return;
    const CharacterRange range = selection();
    std::optional<std::pair<CharacterRange, QString>> found = linkAt(range.location);
    // With the caret just after a link's last character, index and link no longer meet, so the
    // character before is tried too.
    if (!found && range.location >= 1)
        found = linkAt(range.location - 1);
    LinkRequest request{QUuid::createUuid(), {}, {}};
    if (found) {
        // Kept until insertLink(), because the selection may have changed by the time the user
        // answers.
        m_linkEditRange = found->first;
        request.text = text->text().string().mid(found->first.location, found->first.length);
        request.url = found->second;
    } else {
        // Dropped, or a range left by an earlier request would be replaced in place of the
        // selection.
        m_linkEditRange.reset();
        request.text = text->text().string().mid(range.location, range.length);
    }
    if (onLinkRequested)
        onLinkRequested(request);
}

void RichEditorController::insertLink(const QString& text, const QString& url)
{
    RichTextStorage* string = storage();
    if (!string || !m_theme)
        return;
    CharacterRange target = m_linkEditRange.value_or(selection());
    // Good for one insertion only.
    m_linkEditRange.reset();
    // The text may have become shorter since the request. A range of {10, 5} in a text of 12
    // characters is cut to {10, 2}.
    target.location = std::min(target.location, string->length());
    target.length = std::min(target.length, string->length() - target.location);
    QString shown = text.trimmed();
    // A link without text would leave nothing to see or click, so the address is shown.
    if (shown.isEmpty())
        shown = url;
    TextAttributes attributes;
    attributes.set(TextAttribute::font(), m_theme->bodyFont());
    attributes.set(TextAttribute::foregroundColor(), m_theme->tint());
    attributes.set(TextAttribute::underlineStyle(), qint64(1));
    attributes.set(QuilletAttributes::link(), url);
    if (string->length() > 0) {
        const auto& intent = TextAttribute::presentationIntent();
        // Read before the replacement, while the old characters are still there. At the end of the
        // text the last character gives the block.
        attributes.set(intent, string->text().attributesAt(std::min(string->length() - 1, target.location)).value(intent));
    }
    ++m_editing;
    string->replace(target, AttributedString(shown, attributes));
    setSelection({target.location + shown.size(), 0});
    --m_editing;
    // Otherwise the text typed next would go on in the link's colour and underline.
    resetTypingAttributes();
    commitEdit();
}

// Mentions ------------------------------------------------------------------------

namespace {

// No space goes between a mention and one of these after it.
bool isClosingPunctuation(QChar c)
{
    static const QString closing = QStringLiteral(".,;:!?)]}\u00BB\u2026\u2019'\"");
    return closing.contains(c);
}

bool isWhiteSpaceOrLineBreak(QChar c)
{
    return isWhiteSpace(c.unicode()) || isLineTerminator(c.unicode());
}

bool exceedsCharacters(const QString& text, qsizetype limit)
{
    Characters characters(text);
    qsizetype count = 0;
    // Stops at the first character past the limit, so a long text is not walked to its end. A text
    // of exactly the limit passes.
    for (Character character; characters.next(character);)
        if (++count > limit)
            return true;
    return false;
}

}  // namespace

void RichEditorController::reportMentionQuery(const std::optional<QString>& query)
{
    if (onMentionQueryChanged)
        onMentionQueryChanged(query);
}

void RichEditorController::armMentionTrigger(qsizetype index)
{
    // A mention is either being typed or being edited, so setting one position clears the other.
    m_mentionEditRange.reset();
    m_mentionTriggerIndex = index;
    // An empty query says that a mention has begun with nothing typed yet; no query at all says
    // that it has ended.
    reportMentionQuery(QString());
}

void RichEditorController::beginMentionEdit(CharacterRange range)
{
    m_mentionTriggerIndex.reset();
    m_mentionEditRange = range;
    QString query;
    if (RichTextStorage* text = storage())
        query = text->text().string().mid(range.location, range.length);
    // The query is the bare name, in the same form as one typed after the trigger.
    if (query.startsWith(u'@'))
        query.remove(0, 1);
    reportMentionQuery(query);
}

void RichEditorController::updateMentionQuery()
{
    RichTextStorage* text = storage();
    // Only a typed mention is followed; one being edited keeps the query that beginMentionEdit()
    // reported.
    if (!m_mentionTriggerIndex || !text)
        return;
    const qsizetype trigger = *m_mentionTriggerIndex;
    const CharacterRange range = selection();
    const QString& string = text->text().string();
    // Ends the mention when text is selected, when the caret is at or before the trigger, or when
    // the trigger's @ is no longer where it was.
    if (range.length != 0 || trigger >= range.location || trigger >= string.size() || string[trigger] != u'@') {
        cancelMention();
        return;
    }
    // With the trigger at 6 and the caret at 10, the query is the three characters from 7 to 9.
    const QString query = string.mid(trigger + 1, range.location - trigger - 1);
    // A single space keeps names of several words; more ends the mention.
    if (query.startsWith(u' ') || query.contains(u'\n') || query.contains(QChar(QChar::LineSeparator))
        || query.contains(QStringLiteral("  ")) || exceedsCharacters(query, maxMentionQueryCharacters)) {
        cancelMention();
        return;
    }
    reportMentionQuery(query);
}

void RichEditorController::cancelMention()
{
    // With no mention under way nothing is reported, so this may be called at any time.
    if (!m_mentionTriggerIndex && !m_mentionEditRange)
        return;
    m_mentionTriggerIndex.reset();
    m_mentionEditRange.reset();
    reportMentionQuery(std::nullopt);
}

void RichEditorController::insertMention(const MarkdownEditorTypes::Mention& mention)
{
    RichTextStorage* string = storage();
    if (!string || !m_theme)
        return;
    const qsizetype length = string->length();
    CharacterRange target = selection();
    // An edited mention is replaced whole. A typed one is replaced from its @ up to the caret, so
    // a trigger at 6 and a caret at 10 give {6, 4}. With neither, the mention takes the place of
    // the selection.
    if (m_mentionEditRange) {
        const qsizetype start = std::min(m_mentionEditRange->location, length);
        target = {start, std::min(m_mentionEditRange->end(), length) - start};
    } else if (m_mentionTriggerIndex && *m_mentionTriggerIndex <= length) {
        const qsizetype trigger = *m_mentionTriggerIndex;
        target = {trigger, std::max<qsizetype>(0, std::min(length, target.location) - trigger)};
    }
    // Settled before the text changes, so nothing that reacts to the change finds a mention still
    // open. The target has already been worked out.
    m_mentionTriggerIndex.reset();
    m_mentionEditRange.reset();
    reportMentionQuery(std::nullopt);

    const QString shown = mention.handle.startsWith(u'@') ? mention.handle : u'@' + mention.handle;
    const auto& intent = TextAttribute::presentationIntent();
    TextAttributes attributes;
    attributes.set(TextAttribute::font(), m_theme->bodyFont());
    attributes.set(TextAttribute::foregroundColor(), m_theme->tint());
    QColor highlight = m_theme->tint();
    highlight.setAlphaF(0.15f);
    attributes.set(TextAttribute::backgroundColor(), highlight);
    // The address is stored as a link, and the mention attribute is what sets it apart from an
    // ordinary one in linkAt() and cleanTypingAttributes().
    attributes.set(QuilletAttributes::link(), mention.url.toString());
    attributes.set(QuilletAttributes::mention(), true);
    if (length > 0)
        attributes.set(intent, string->text().attributesAt(std::min(length - 1, target.location)).value(intent));

    ++m_editing;
    string->replace(target, AttributedString(shown, attributes));
    const qsizetype end = target.location + shown.size();
    const QString& text = string->text().string();
    qsizetype caret = end + 1;
    // A space already there is used again and the caret goes past it, so no second one appears.
    if (end < text.size() && (text[end] == u' ' || text[end] == QChar(QChar::Nbsp))) {
        caret = end + 1;
    } else if (end < text.size() && (isWhiteSpaceOrLineBreak(text[end]) || isClosingPunctuation(text[end]))) {
        // Before a line break or closing punctuation no space is added, and the caret stays right
        // behind the mention.
        caret = end;
    } else {
        // Also taken at the end of the text. The new space has the block but neither the link nor
        // the mention attribute, so it is not part of the mention.
        TextAttributes space;
        space.set(TextAttribute::font(), m_theme->bodyFont());
        space.set(TextAttribute::foregroundColor(), m_theme->textColor());
        space.set(intent, attributes.value(intent));
        string->replace({end, 0}, AttributedString(QStringLiteral(" "), space));
    }
    setSelection({caret, 0});
    --m_editing;
    resetTypingAttributes();
    commitEdit();
}

bool RichEditorController::canStartMention(qsizetype index) const
{
    RichTextStorage* text = storage();
    // The start of the text counts as a free place.
    if (!text || index < 1 || text->length() < index)
        return true;
    const QChar before = text->text().string()[index - 1];
    // Half of a surrogate pair is not a character by itself, and it is no white space, so no
    // mention starts after it.
    if (before.isSurrogate())
        return false;
    // The @ in "name@host" follows a letter and therefore starts no mention.
    return isWhiteSpaceOrLineBreak(before);
}

std::optional<CharacterRange> RichEditorController::mentionAt(qsizetype index) const
{
    RichTextStorage* text = storage();
    if (!text || index < 0 || index >= text->length())
        return std::nullopt;
    const AttributedString& string = text->text();
    CharacterRange mentionRange;
    if (string.attribute(QuilletAttributes::mention(), index, &mentionRange).toBool() != true)
        return std::nullopt;
    // Two mentions side by side are two pieces: each is its own address's run.
    CharacterRange linkRange = mentionRange;
    // Neighbouring mentions share one run of the mention attribute, so it is cut down to the
    // link's run. With mentions over {0, 8} and links over {0, 4} and {4, 4}, index 5 gives {4,
    // 4}.
    if (string.attribute(QuilletAttributes::link(), index, &linkRange).isValid()) {
        const qsizetype start = std::max(mentionRange.location, linkRange.location);
        return CharacterRange{start, std::min(mentionRange.end(), linkRange.end()) - start};
    }
    return mentionRange;
}

RichEditorController::MentionDeletion RichEditorController::mentionDeletionRange(CharacterRange range) const
{
    RichTextStorage* text = storage();
    if (!text)
        return {range, false};
    // A range reaching outside the text is cut to it, and the end never comes before the start.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text->length());
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, text->length());
    MentionDeletion deletion{{start, end - start}, false};
    if (deletion.range.length == 0)
        return deletion;
    qsizetype first = start;
    qsizetype last = end;
    // Widens the range so that a mention goes whole or not at all. In "hi @ann you" the mention is
    // {3, 4}; deleting {5, 4} touches it and becomes {3, 6}.
    for (qsizetype i = start; i < end; ++i) {
        const std::optional<CharacterRange> mention = mentionAt(i);
        if (!mention)
            continue;
        deletion.touchedMention = true;
        first = std::min(first, mention->location);
        last = std::max(last, mention->end());
        // Jumps to the mention's last character, and the loop's own step then goes past it.
        i = mention->end() - 1;
    }
    deletion.range = {first, last - first};
    return deletion;
}

void RichEditorController::deleteRangeProgrammatically(CharacterRange range)
{
    RichTextStorage* text = storage();
    // A range past the end is ignored altogether, not shortened, so a stale range deletes nothing.
    if (!text || range.end() > text->length())
        return;
    ++m_editing;
    text->replace(range, {});
    setSelection({range.location, 0});
    --m_editing;
    commitEdit();
}

}  // namespace verrin
