#include "QuilletEditor/surface/MarkdownEditor.h"

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/EditorTheme.h"
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/EditorToolbar.h"
#include "QuilletEditor/surface/LinkDialog.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "base/UnicodeText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace verrin {

namespace {

// Between blocks of the column, and around it when the editor scrolls.
constexpr int blockSpacing = 4;
constexpr int columnInsetWidth = 8;
constexpr int columnInsetHeight = 6;

qsizetype userPerceivedCharacters(const QString& text)
{
    Characters characters(text);
    qsizetype count = 0;
    for (Character character; characters.next(character);)
        ++count;
    return count;
}

}  // namespace

MarkdownEditor::MarkdownEditor(const QString& markdown, MarkdownEditorConfiguration configuration, QWidget* parent)
    : QWidget(parent), m_markdown(markdown), m_configuration(std::move(configuration))
{
    const EditorTheme theme = EditorTheme::forConfiguration(m_configuration);
    m_model = new EditorModel(markdown, theme, this);
    m_model->onMarkdownChanged = [this](const QString& text) {
        m_markdown = text;
        if (m_toolbar)
            m_toolbar->setCounter(counterText());
        Q_EMIT markdownChanged(text);
    };
    m_model->onPasteMedia = m_configuration.onPasteMedia;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_configuration.enabledFeatures.empty()) {
        // The switch to source mode is not offered: this editor has only the rich mode.
        m_toolbar = new EditorToolbar({m_configuration.enabledFeatures, m_configuration.appearance,
                                       m_configuration.onImageButton, m_configuration.onAudioButton, {},
                                       counterText()});
        auto* bar = new QVBoxLayout;
        bar->setContentsMargins(0, 6, 0, 6);
        bar->addWidget(m_toolbar);
        layout->addLayout(bar);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        layout->addWidget(divider);
    }
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(blockSpacing);
    if (m_configuration.ownsScrolling) {
        m_columnLayout->setContentsMargins(columnInsetWidth, columnInsetHeight, columnInsetWidth, columnInsetHeight);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(m_column);
        layout->addWidget(scroll, 1);
    } else {
        m_columnLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_column);
    }

    connect(m_model, &EditorModel::blocksChanged, this, &MarkdownEditor::rebuildColumn);
    connect(m_model, &EditorModel::activeChanged, this, &MarkdownEditor::followActiveBlock);
    connect(m_model, &EditorModel::focusRequested, this, [this] {
        QTimer::singleShot(0, this, &MarkdownEditor::honourFocusRequest);
    });
    connect(m_model, &EditorModel::linkRequestChanged, this, &MarkdownEditor::showLinkDialog);
    rebuildColumn();
    followActiveBlock();
}

MarkdownEditor::~MarkdownEditor()
{
    // The views go before the model whose controllers they call.
    delete m_column;
    m_column = nullptr;
}

void MarkdownEditor::setMarkdown(const QString& markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    if (m_toolbar)
        m_toolbar->setCounter(counterText());
    m_model->applyExternalMarkdown(markdown);
}

QString MarkdownEditor::normalizedMarkdown(const QString& markdown)
{
    const EditorModel model(markdown, EditorTheme(17, EditorTheme::systemAccentColor(), std::nullopt));
    return model.lastSerialized();
}

std::optional<QString> MarkdownEditor::counterText() const
{
    if (!m_configuration.characterLimit)
        return std::nullopt;
    return QString::number(userPerceivedCharacters(m_markdown)) + u'/' + QString::number(*m_configuration.characterLimit);
}

QList<RichTextView*> MarkdownEditor::textViews() const
{
    QList<RichTextView*> views;
    for (const EditorBlock& block : m_model->blocks())
        if (auto* view = qobject_cast<RichTextView*>(m_rows.value(block.id()).data()))
            views.append(view);
    return views;
}

QWidget* MarkdownEditor::makeRow(const EditorBlock& block)
{
    const QUuid id = block.id();
    if (block.asText()) {
        RichTextView::Binding binding{[this, id] { return m_model->textOfBlock(id); },
                                      [this, id](const QString& text) { m_model->updateText(text, id); }};
        auto* view = new RichTextView(std::move(binding), m_model->theme(), m_model->controllerForBlock(id));
        view->textView()->onPasteMedia = m_configuration.onPasteMedia;
        if (m_configuration.accessibilityLabel)
            view->textView()->setAccessibleName(*m_configuration.accessibilityLabel);
        view->onActivate = [this, id] { m_model->activateBlock(id); };
        return view;
    }
    // A picture or video line: its description and address, and a delete button.
    const EditorBlock::Image& image = *block.asImage();
    auto* row = new QFrame;
    row->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(row);
    const QString description = m_model->altText(id);
    auto* label = new QLabel((description.isEmpty() ? tr("Picture") : description) + QStringLiteral(" — ") + image.url);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto* remove = new QToolButton;
    remove->setText(tr("Delete"));
    remove->setAccessibleName(tr("Delete"));
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeBlock(id); });
    layout->addWidget(remove);
    return row;
}

void MarkdownEditor::rebuildColumn()
{
    QHash<QUuid, QPointer<QWidget>> rows;
    for (const EditorBlock& block : m_model->blocks()) {
        QPointer<QWidget> row = m_rows.take(block.id());
        if (auto* view = qobject_cast<RichTextView*>(row.data()))
            view->syncFromBinding();
        else if (row && block.asText()) {
            row->deleteLater();
            row = nullptr;
        }
        if (!row)
            row = makeRow(block);
        rows.insert(block.id(), row);
    }
    // Rows of blocks that went may be in the middle of a call of their own.
    for (const QPointer<QWidget>& gone : std::as_const(m_rows))
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    m_rows = rows;
    while (m_columnLayout->count() > 0)
        delete m_columnLayout->takeAt(0);
    const std::vector<EditorBlock>& blocks = m_model->blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        QWidget* row = m_rows.value(blocks[i].id());
        const bool fills = m_configuration.ownsScrolling && i + 1 == blocks.size() && blocks[i].asText();
        row->setSizePolicy(QSizePolicy::Preferred, fills ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed);
        m_columnLayout->addWidget(row, fills ? 1 : 0);
        row->show();
    }
    if (!m_configuration.ownsScrolling || !blocks.back().asText())
        m_columnLayout->addStretch(1);
}

void MarkdownEditor::followActiveBlock()
{
    if (m_toolbar)
        m_toolbar->setController(m_model->currentController());
}

void MarkdownEditor::honourFocusRequest()
{
    const std::optional<QUuid> id = m_model->focusRequestID();
    if (!id)
        return;
    if (auto* view = qobject_cast<RichTextView*>(m_rows.value(*id).data()))
        view->focusTextView();
}

void MarkdownEditor::showLinkDialog()
{
    const std::optional<RichEditorController::LinkRequest> request = m_model->linkRequest();
    if (!request || m_linkDialog)
        return;
    auto* dialog = new LinkDialog(request->text, request->url.value_or(QString()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_linkDialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (RichEditorController* controller = m_model->requestingController())
            controller->insertLink(dialog->text(), dialog->url());
    });
    connect(dialog, &QDialog::finished, this, [this] { m_model->clearLinkRequest(); });
    dialog->open();
}

LinkDialog* MarkdownEditor::linkDialog() const
{
    return m_linkDialog;
}

void MarkdownEditorHandle::connectTo(EditorModel* model)
{
    m_model = model;
}

void MarkdownEditorHandle::focus()
{
    if (m_model)
        m_model->focus();
}

void MarkdownEditorHandle::focusAtEnd()
{
    if (m_model)
        m_model->focusAtEnd();
}

void MarkdownEditorHandle::focusAtStart()
{
    if (m_model)
        m_model->focusAtStart();
}

void MarkdownEditorHandle::insertImage(const QString& url, const QString& description, std::optional<QByteArray> data)
{
    if (m_model)
        m_model->insertMedia(url, description, std::move(data), std::nullopt);
}

void MarkdownEditorHandle::insertVideo(const QString& url, const QString& poster, const QString& description,
                                       std::optional<QByteArray> data)
{
    if (m_model)
        m_model->insertMedia(poster, description, std::move(data), url);
}

}  // namespace verrin
