/*
 * Edits the Markdown source as plain text, under an optional bar with a mode label, a counter and
 * buttons. m_source stands between the binding and the text edit: it takes in the binding's value,
 * supplies the text to display, and applies each document change to its own copy, which is then
 * written to the binding. m_programmaticUpdate keeps the view's own setPlainText from being
 * handled as typing.
 */
#include "QuilletEditor/surface/SourceTextView.h"

#include "QuilletEditor/surface/EditorBarButton.h"
#include "QuilletEditor/surface/TintedCaret.h"
#include "QuilletEditor/SourceText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int textInset = 12;

// The click handler holds its own copy of the action, so the Options it came from need not outlive
// the constructor. Callers check the action first, as calling an empty std::function throws.
QToolButton* barButton(const QString& name, const QString& iconName, const QString& glyph,
                       const std::function<void()>& action)
{
    QToolButton* button = editorBarButton(name, iconName, glyph);
    QObject::connect(button, &QToolButton::clicked, button, [action] { action(); });
    return button;
}

// The Markdown's text edit, its caret in the theme's tint as the rich text's is.
class TintedPlainTextEdit : public QPlainTextEdit {
public:
    explicit TintedPlainTextEdit(const QColor& tint) : m_tint(tint), m_caret(TintedCaret::of(this)) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPlainTextEdit::paintEvent(event);
        // Opened only after the base class has finished painting, so the caret lies over the text
        // and two painters are never active on the viewport at once.
        QPainter painter(viewport());
        m_caret->paint(painter, m_tint);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // The lambda names the base class's handler explicitly; a plain keyPressEvent call would
        // come back here and recurse.
        pressSourceKey(event, [this](QKeyEvent* key) { QPlainTextEdit::keyPressEvent(key); });
    }

private:
    QColor m_tint;
    TintedCaret* m_caret;
};

}  // namespace

SourceTextView::SourceTextView(Binding markdown, const EditorTheme& theme, Options options, QWidget* parent)
    : QWidget(parent), m_markdown(std::move(markdown)), m_theme(theme)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A counter alone brings up no bar: one of the three actions must be set.
    if (options.onImage || options.onAudio || options.onToggleMode) {
        m_bar = makeBar(options, theme);
        layout->addWidget(m_bar);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        layout->addWidget(divider);
    }

    m_text = new TintedPlainTextEdit(theme.tint());
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setBackgroundVisible(false);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->document()->setDocumentMargin(textInset);
    m_text->setFont(theme.codeFont());
    QPalette colors = m_text->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, theme.appearance() ? theme.appearance()->textColor : EditorTheme::systemLabelColor());
    m_text->setPalette(colors);
    m_text->setAccessibleName(options.textLabel);
    // m_source has to take the binding's value before shown is asked for the text to display.
    m_source.setText(m_markdown.read());
    m_programmaticUpdate = true;
    m_text->setPlainText(m_source.shown());
    m_programmaticUpdate = false;
    // contentsChange rather than textChanged, because apply needs the position and the counts of
    // characters removed and added.
    connect(m_text->document(), &QTextDocument::contentsChange, this, &SourceTextView::contentsChanged);
    layout->addWidget(m_text, 1);

    if (options.autofocus)
        QTimer::singleShot(0, m_text, [text = m_text] {
            if (text->window()->isVisible())
                text->setFocus();
        });
}

QWidget* SourceTextView::makeBar(const Options& options, const EditorTheme& theme)
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto* mode = new QLabel(tr("Markdown"));
    QFont footnote = mode->font();
    // A 10 point label font becomes 8.5 points.
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    footnote.setWeight(QFont::Medium);
    mode->setFont(footnote);
    mode->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(mode);
    row->addStretch(1);
    m_counter = new QLabel;
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_counter);
    // Comes after addWidget, which gives the label its parent: making a parentless label visible
    // would open it as a window of its own.
    setCounter(options.counter);
    if (options.onImage)
        row->addWidget(barButton(tr("Add image"), QStringLiteral("insert-image"), QStringLiteral("▣"), options.onImage));
    if (options.onAudio)
        row->addWidget(barButton(tr("Record audio"), QStringLiteral("audio-input-microphone"), QStringLiteral("●"),
                                 options.onAudio));
    if (options.onToggleMode) {
        QToolButton* toggle =
            barButton(tr("Rich text"), QStringLiteral("format-text-rich"), QStringLiteral("Aa"), options.onToggleMode);
        toggle->setAccessibleDescription(tr("Back to the formatted text."));
        row->addWidget(toggle);
    }
    // The host's colours when it gives an appearance; else the tint, if any.
    QPalette colors = bar->palette();
    if (const std::optional<MarkdownEditorTypes::Appearance>& appearance = theme.appearance()) {
        colors.setColor(QPalette::Window, appearance->background);
        colors.setColor(QPalette::WindowText, appearance->textColor);
        colors.setColor(QPalette::ButtonText, appearance->textColor);
        // A plain child widget does not paint its Window colour unless told to fill its
        // background.
        bar->setAutoFillBackground(true);
    } else if (options.tint) {
        colors.setColor(QPalette::ButtonText, *options.tint);
    }
    bar->setPalette(colors);
    return bar;
}

// Searches the bar by object name and gives null when there is no bar or no button of that name.
QToolButton* SourceTextView::button(const QString& name) const
{
    return m_bar ? m_bar->findChild<QToolButton*>(name) : nullptr;
}

// No counter hides the label, while an empty string leaves it visible without text. Without a bar
// there is no label and the call does nothing.
void SourceTextView::setCounter(const std::optional<QString>& counter)
{
    if (!m_counter)
        return;
    m_counter->setText(counter.value_or(QString()));
    m_counter->setVisible(counter.has_value());
}

void SourceTextView::syncFromBinding()
{
    // Stops here when m_source reports nothing new, since setPlainText would discard the undo
    // history and the caret's place.
    if (!m_source.setText(m_markdown.read()))
        return;
    m_programmaticUpdate = true;
    m_text->setPlainText(m_source.shown());
    m_programmaticUpdate = false;
}

void SourceTextView::contentsChanged(int position, int removed, int added)
{
    if (m_programmaticUpdate)
        return;
    if (const std::optional<MarkdownEditorTypes::Appearance>& appearance = m_theme.appearance();
        appearance && appearance->onKeystroke) {
        // Selects what was just inserted: one character typed at 4 gives the range 4 to 5. A pure
        // deletion has added at 0, so the selection is empty and an empty string is classified.
        QTextCursor inserted(m_text->document());
        inserted.setPosition(position);
        inserted.setPosition(position + added, QTextCursor::KeepAnchor);
        // The cursor gives a line break as the paragraph separator.
        const QString typed = inserted.selectedText().replace(QChar::ParagraphSeparator, u'\n');
        appearance->onKeystroke(MarkdownEditorTypes::classify(typed));
    }
    // The document already holds the change at this point. The binding is written only when apply
    // returns true, and after the keystroke callback has run.
    if (m_source.apply(*m_text->document(), position, removed, added))
        m_markdown.write(m_source.text());
}

}  // namespace verrin
