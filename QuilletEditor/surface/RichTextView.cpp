/*
 * Shows one Markdown string as an editable styled document and publishes edits as Markdown. Text
 * goes in through render, which styles it and fills the storage, and comes out through
 * textChanged, which serializes the storage and writes the binding. m_programmaticUpdate silences
 * the two signal handlers while the view replaces the text; the controller's isEditing does so
 * during the controller's own edits, which arrive through onMarkdownChanged instead.
 * m_storageMarkdown keeps the Markdown last rendered or published, so syncFromBinding can tell an
 * outside change from an echo of the view's own write.
 */
#include "QuilletEditor/surface/RichTextView.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/StorageSerializer.h"
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/RichEditorController.h"
#include "QuilletEditor/surface/RichTextStorage.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace verrin {

RichTextView::RichTextView(Binding markdown, const EditorTheme& theme, RichEditorController* controller,
                           QWidget* parent)
    : QWidget(parent), m_markdown(std::move(markdown)), m_theme(theme), m_oneLineHeight(oneLineHeight(theme)), m_controller(controller)
{
    m_textView = new DecoratingTextView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    // With a fixed vertical policy the layout takes sizeHint's height as it is, so a change of
    // height has to be announced through updateGeometry.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_textView->quoteBarColor = theme.ruleColor();
    m_textView->quoteIndentStep = DisplayStyler::levelIndent;
    if (const auto& appearance = theme.appearance()) {
        m_textView->blockCaret = appearance->blockCaret;
        m_textView->onKeystroke = appearance->onKeystroke;
    }
    m_textView->setEditorController(controller);
    m_textView->document()->setDefaultFont(theme.bodyFont());
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Text, theme.textColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(palette);

    m_programmaticUpdate = true;
    const QString initial = m_markdown.read();
    const std::optional<CharacterRange> last = controller ? controller->lastSelection() : std::nullopt;
    // 0 rather than nullopt, which render takes as the end of the text.
    render(initial, last ? last->location : 0);
    m_programmaticUpdate = false;

    if (controller) {
        controller->setTextView(m_textView);
        controller->setTheme(theme);
        // The controller keeps the callback and may outlive the view; the guarded pointer then
        // turns null and the callback does nothing.
        QPointer<RichTextView> self(this);
        controller->onMarkdownChanged = [self](const QString& markdown) {
            if (!self)
                return;
            // Recorded before the write: should the write lead straight back to syncFromBinding,
            // the two values already match and nothing is rendered.
            self->m_storageMarkdown = markdown;
            self->m_markdown.write(markdown);
            self->updateHeight();
        };
    }
    m_textView->onBecomeFirstResponder = [this] {
        if (onActivate)
            onActivate();
        m_textView->ensureCursorVisible();
    };
    connect(m_textView, &QTextEdit::textChanged, this, &RichTextView::textChanged);
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &RichTextView::selectionChanged);
    // Only notes the cut; the next textChanged that is not muted acts on it.
    connect(m_textView->storage(), &RichTextStorage::rawBlockCut, this, [this] { m_cutPending = true; });
    // A rewrap at another width changes the height without any text change, so the layout's own
    // signal is followed as well.
    connect(m_textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateHeight(); });
}

// Callers set m_programmaticUpdate around this, since replacing the text and moving the caret
// raise the signals that would otherwise publish the result.
void RichTextView::render(const QString& markdown, std::optional<qsizetype> caret)
{
    const AttributedString styled =
        DisplayStyler::styledText(MarkdownBlockPreserver::attributedMarkdown(markdown), m_theme);
    m_textView->storage()->setText(styled);
    m_textView->document()->clearUndoRedoStacks();
    QTextCursor cursor = m_textView->textCursor();
    // A caret beyond the new text is pulled back to its end: 50 in a text of 20 characters becomes
    // 20.
    cursor.setPosition(int(std::min(styled.length(), caret.value_or(styled.length()))));
    m_textView->setTextCursor(cursor);
    m_storageMarkdown = markdown;
    sizeChanged();
}

void RichTextView::syncFromBinding()
{
    const QString markdown = m_markdown.read();
    if (m_storageMarkdown == markdown)
        return;
    m_programmaticUpdate = true;
    render(markdown, std::nullopt);
    m_programmaticUpdate = false;
    // The caret moved while selectionChanged was muted, so its clean-up is done here.
    if (m_controller)
        m_controller->cleanTypingAttributes();
}

void RichTextView::textChanged()
{
    if (m_programmaticUpdate || (m_controller && m_controller->isEditing()))
        return;
    if (m_cutPending) {
        // A change cut a raw block by a way the view's guards did not see:
        // the block comes back as it was, and nothing is published.
        m_cutPending = false;
        // Waits for the event loop, because the document is still reporting the change and must
        // not be replaced from within it.
        QTimer::singleShot(0, this, &RichTextView::restoreAfterCut);
        return;
    }
    const QString markdown = StorageSerializer::serializeStorage(m_textView->storage()->text());
    m_storageMarkdown = markdown;
    m_markdown.write(markdown);
    if (m_controller) {
        m_controller->refreshActiveState();
        m_controller->updateMentionQuery();
    }
    updateHeight();
}

// Reads the binding, which still holds the uncut Markdown. syncFromBinding would not do:
// m_storageMarkdown was left alone too, so it would find both equal and return.
void RichTextView::restoreAfterCut()
{
    m_programmaticUpdate = true;
    render(m_markdown.read(), m_textView->textCursor().position());
    m_programmaticUpdate = false;
}

void RichTextView::selectionChanged()
{
    if (m_programmaticUpdate || !m_controller || m_controller->isEditing())
        return;
    m_controller->cleanTypingAttributes();
    m_controller->refreshActiveState();
    m_controller->updateMentionQuery();
}

void RichTextView::focusTextView()
{
    if (!m_textView->hasFocus())
        m_textView->setFocus(Qt::OtherFocusReason);
    m_textView->ensureCursorVisible();
}

void RichTextView::setScrollsItself(bool scrolls)
{
    if (m_scrollsItself == scrolls)
        return;
    m_scrollsItself = scrolls;
    m_textView->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A view that no longer scrolls is as tall as its text, and a leftover offset would push the
    // first lines out of sight.
    if (!scrolls)
        m_textView->verticalScrollBar()->setValue(0);
    sizeChanged();
}

void RichTextView::setFillHeight(std::optional<int> height)
{
    if (m_fillHeight == height)
        return;
    m_fillHeight = height;
    sizeChanged();
}

// The empty m_givenHeight that sizeChanged leaves behind equals no height, so the first call after
// it always tells the layout.
void RichTextView::updateHeight()
{
    // The column lays out all its rows again on each update: a keystroke
    // that leaves the height as it was asks for none.
    const int height = sizeHint().height();
    if (m_givenHeight == height)
        return;
    m_givenHeight = height;
    updateGeometry();
}

void RichTextView::sizeChanged()
{
    // Not measured now: the text may not be laid out yet, nor need to be.
    m_givenHeight.reset();
    updateGeometry();
}

double RichTextView::oneLineHeight(const EditorTheme& theme)
{
    const QFontMetricsF metrics(theme.bodyFont());
    return 2 * DecoratingTextView::insetHeight + metrics.ascent() + metrics.descent() + metrics.leading();
}

// Rounded up so that a fraction of a pixel does not clip the last line: 40.2 gives 41.
int RichTextView::contentHeight() const
{
    // The text's height would take laying out all of it.
    if (m_scrollsItself)
        return int(std::ceil(m_oneLineHeight));
    const double content = 2 * DecoratingTextView::insetHeight + m_textView->document()->size().height();
    return int(std::ceil(std::max(m_oneLineHeight, content)));
}

QSize RichTextView::sizeHint() const
{
    // The larger of the two wins: a text of 120 with a fill height of 300 gives 300, and no fill
    // height counts as 0.
    const int height = std::max(contentHeight(), m_fillHeight.value_or(0));
    return {QWidget::sizeHint().width(), height};
}

QSize RichTextView::minimumSizeHint() const
{
    return {1, sizeHint().height()};
}

}  // namespace verrin
