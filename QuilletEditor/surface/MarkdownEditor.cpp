#include "QuilletEditor/surface/MarkdownEditor.h"

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/EditorTheme.h"
#include "QuilletEditor/surface/AddLinkSheet.h"
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/EditorToolbar.h"
#include "QuilletEditor/surface/ImageBlockView.h"
#include "QuilletEditor/surface/MentionSheet.h"
#include "QuilletEditor/surface/PictureLoader.h"
#include "QuilletEditor/surface/RichTextView.h"
#include "QuilletEditor/surface/SourceTextView.h"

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

// The rows of one kind, in the order of the blocks.
template <typename View>
QList<View*> rowsOf(const std::vector<EditorBlock>& blocks, const QHash<QUuid, QPointer<QWidget>>& rows)
{
    QList<View*> views;
    for (const EditorBlock& block : blocks)
        if (auto* view = qobject_cast<View*>(rows.value(block.id()).data()))
            views.append(view);
    return views;
}

}  // namespace

MarkdownEditor::MarkdownEditor(const QString& markdown, MarkdownEditorConfiguration configuration, QWidget* parent)
    : QWidget(parent), m_markdown(markdown), m_configuration(std::move(configuration))
{
    const EditorTheme theme = EditorTheme::forConfiguration(m_configuration);
    m_model = new EditorModel(markdown, theme, this);
    m_model->onMarkdownChanged = [this](const QString& text) {
        m_markdown = text;
        showCounter();
        Q_EMIT markdownChanged(text);
    };
    m_model->onPasteMedia = m_configuration.onPasteMedia;
    m_pictures = new PictureLoader(m_configuration.loadPicture, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_rich = new QWidget;
    auto* rich = new QVBoxLayout(m_rich);
    rich->setContentsMargins(0, 0, 0, 0);
    rich->setSpacing(0);
    layout->addWidget(m_rich, m_configuration.ownsScrolling ? 1 : 0);
    if (!m_configuration.enabledFeatures.empty()) {
        m_toolbar = new EditorToolbar({m_configuration.enabledFeatures, m_configuration.appearance,
                                       m_configuration.onImageButton, m_configuration.onAudioButton, modeSwitch(),
                                       counterText()});
        auto* bar = new QVBoxLayout;
        bar->setContentsMargins(0, 6, 0, 6);
        bar->addWidget(m_toolbar);
        rich->addLayout(bar);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        rich->addWidget(divider);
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
        rich->addWidget(scroll, 1);
    } else {
        m_columnLayout->setContentsMargins(0, 0, 0, 0);
        rich->addWidget(m_column);
    }

    connect(m_model, &EditorModel::blocksChanged, this, &MarkdownEditor::rebuildColumn);
    connect(m_model, &EditorModel::activeChanged, this, &MarkdownEditor::followActiveBlock);
    connect(m_model, &EditorModel::selectedImageChanged, this, &MarkdownEditor::showSelection);
    connect(m_model, &EditorModel::focusRequested, this, [this] {
        QTimer::singleShot(0, this, &MarkdownEditor::honourFocusRequest);
    });
    connect(m_model, &EditorModel::linkRequestChanged, this, &MarkdownEditor::showLinkSheet);
    connect(m_model, &EditorModel::mentionSessionChanged, this, &MarkdownEditor::showMentionSheet);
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
    showCounter();
    m_model->applyExternalMarkdown(markdown);
    if (m_source)
        m_source->syncFromBinding();
}

std::function<void()> MarkdownEditor::modeSwitch()
{
    if (!m_configuration.showsSourceToggle)
        return {};
    return [this] { toggleMode(); };
}

void MarkdownEditor::toggleMode()
{
    if (m_mode == Mode::rich) {
        m_mode = Mode::source;
        // A mention being typed ends with the rich text.
        if (RichEditorController* controller = m_model->requestingController())
            controller->cancelMention();
        // Typing in source mode writes the host's text at once; the model
        // rebuilds its blocks from every text, so rich mode shows it as it is.
        SourceTextView::Binding binding{[this] { return m_markdown; },
                                        [this](const QString& text) {
                                            m_markdown = text;
                                            showCounter();
                                            m_model->applyExternalMarkdown(text);
                                            Q_EMIT markdownChanged(text);
                                        }};
        m_source = new SourceTextView(std::move(binding), m_model->theme(),
                                      {m_configuration.onImageButton, m_configuration.onAudioButton, modeSwitch(),
                                       counterText(), m_configuration.tintColor, textLabel(), true});
        layout()->addWidget(m_source);
        static_cast<QBoxLayout*>(layout())->setStretchFactor(m_source, 1);
        m_rich->hide();
        m_source->show();
    } else {
        m_mode = Mode::rich;
        // The source view may be in the middle of its own button's click.
        m_source->hide();
        m_source->deleteLater();
        m_source = nullptr;
        m_rich->show();
        QTimer::singleShot(0, m_model, [model = m_model] { model->focus(); });
    }
    Q_EMIT modeChanged(m_mode);
}

void MarkdownEditor::showCounter()
{
    const std::optional<QString> counter = counterText();
    if (m_toolbar)
        m_toolbar->setCounter(counter);
    if (m_source)
        m_source->setCounter(counter);
}

QString MarkdownEditor::textLabel() const
{
    return m_configuration.accessibilityLabel.value_or(tr("Text"));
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
    return rowsOf<RichTextView>(m_model->blocks(), m_rows);
}

QList<ImageBlockView*> MarkdownEditor::imageViews() const
{
    return rowsOf<ImageBlockView>(m_model->blocks(), m_rows);
}

QWidget* MarkdownEditor::makeRow(const EditorBlock& block)
{
    const QUuid id = block.id();
    if (block.asText()) {
        RichTextView::Binding binding{[this, id] { return m_model->textOfBlock(id); },
                                      [this, id](const QString& text) { m_model->updateText(text, id); }};
        auto* view = new RichTextView(std::move(binding), m_model->theme(), m_model->controllerForBlock(id));
        view->textView()->onPasteMedia = m_configuration.onPasteMedia;
        view->textView()->setAccessibleName(textLabel());
        view->textView()->mentionsEnabled = offersMentions();
        view->onActivate = [this, id] { m_model->activateBlock(id); };
        return view;
    }
    const EditorBlock::Image& image = *block.asImage();
    ImageBlockView::Block shown{absoluteAddress(image.url), m_model->imageData(id), image.video, m_model->altText(id)};
    ImageBlockView::Actions actions{[this, id] { m_model->removeBlock(id); },
                                    [this, id] { m_model->toggleImageSelection(id); },
                                    [this, id](const QString& text) {
                                        m_model->setAltText(text, id);
                                        rebuildColumn();
                                    }};
    auto* view = new ImageBlockView(std::move(shown), m_model->theme().tint(), m_configuration.baseURL, m_pictures,
                                    std::move(actions));
    view->setSelected(m_model->selectedImageID() == id);
    return view;
}

void MarkdownEditor::rebuildColumn()
{
    QHash<QUuid, QPointer<QWidget>> rows;
    for (const EditorBlock& block : m_model->blocks()) {
        QPointer<QWidget> row = m_rows.take(block.id());
        if (auto* view = qobject_cast<RichTextView*>(row.data()))
            view->syncFromBinding();
        else if (row && (block.asText() || m_rowImages.value(block.id()) != rowImage(block))) {
            row->deleteLater();
            row = nullptr;
        }
        if (!row) {
            row = makeRow(block);
            if (block.asImage())
                m_rowImages.insert(block.id(), rowImage(block));
        }
        rows.insert(block.id(), row);
    }
    // Rows of blocks that went may be in the middle of a call of their own.
    for (const QPointer<QWidget>& gone : std::as_const(m_rows))
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    m_rows = rows;
    for (auto it = m_rowImages.begin(); it != m_rowImages.end();)
        it = m_rows.contains(it.key()) ? std::next(it) : m_rowImages.erase(it);
    while (m_columnLayout->count() > 0)
        delete m_columnLayout->takeAt(0);
    const std::vector<EditorBlock>& blocks = m_model->blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        QWidget* row = m_rows.value(blocks[i].id());
        const bool fills = m_configuration.ownsScrolling && i + 1 == blocks.size() && blocks[i].asText();
        // A picture row keeps its height following its width.
        QSizePolicy policy = row->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        policy.setVerticalPolicy(fills ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed);
        row->setSizePolicy(policy);
        // A column of one text block scrolls in that block's own view, which
        // lays out only what it shows: a long page opens at once.
        if (auto* text = qobject_cast<RichTextView*>(row))
            text->setScrollsItself(fills && blocks.size() == 1);
        m_columnLayout->addWidget(row, fills ? 1 : 0);
        row->show();
    }
    if (!m_configuration.ownsScrolling || !blocks.back().asText())
        m_columnLayout->addStretch(1);
}

QString MarkdownEditor::rowImage(const EditorBlock& block) const
{
    // What an image row shows of its block: when it changes, the row is made again.
    const EditorBlock::Image& image = *block.asImage();
    return image.url + u'\n' + image.video.value_or(QString()) + u'\n' + m_model->altText(block.id());
}

void MarkdownEditor::showSelection()
{
    for (const EditorBlock& block : m_model->blocks())
        if (auto* view = qobject_cast<ImageBlockView*>(m_rows.value(block.id()).data()))
            view->setSelected(m_model->selectedImageID() == block.id());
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

void MarkdownEditor::showLinkSheet()
{
    const std::optional<RichEditorController::LinkRequest> request = m_model->linkRequest();
    if (!request || m_linkSheet)
        return;
    auto insert = [this](const QString& text, const URL& address) {
        if (RichEditorController* controller = m_model->requestingController())
            controller->insertLink(text, address.toString());
    };
    auto* sheet = new AddLinkSheet(request->text, absoluteAddress(request->url.value_or(QString())), m_configuration.tintColor,
                                   m_configuration.baseURL, std::move(insert), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_linkSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this] { m_model->clearLinkRequest(); });
    sheet->open();
}

bool MarkdownEditor::offersMentions() const
{
    return m_configuration.enabledFeatures.contains(MarkdownFeature::mention);
}

void MarkdownEditor::showMentionSheet()
{
    const std::optional<EditorModel::MentionSession>& session = m_model->mentionSession();
    if (!session) {
        // The mention ended (picked, or cancelled in the text): its sheet goes.
        if (MentionSheet* sheet = m_mentionSheet) {
            m_mentionSheet = nullptr;
            sheet->close();
        }
        return;
    }
    // One sheet per search: a new query of the same search leaves it up.
    if (m_mentionSheet && m_mentionSheetSession == session->id)
        return;
    if (MentionSheet* old = m_mentionSheet) {
        m_mentionSheet = nullptr;
        old->close();
    }
    const MarkdownEditorConfiguration& configuration = m_configuration;
    auto search = [this](const QString& query) { return m_configuration.searchMentions(query); };
    auto pick = [this](const MarkdownEditorTypes::Mention& mention) {
        if (RichEditorController* controller = m_model->requestingController())
            controller->insertMention(mention);
    };
    auto* sheet = new MentionSheet(session->query, configuration.tintColor, configuration.mentionNetwork,
                                   std::move(search), configuration.onMentionFollow, std::move(pick), m_pictures, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_mentionSheet = sheet;
    m_mentionSheetSession = session->id;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Dismissed by the user: the mention being typed ends too.
        if (m_mentionSheet != sheet)
            return;
        m_mentionSheet = nullptr;
        if (RichEditorController* controller = m_model->requestingController())
            controller->cancelMention();
    });
    sheet->open();
}

QString MarkdownEditor::absoluteAddress(const QString& address) const
{
    const std::optional<URL> reference = URL::parse(address);
    if (address.isEmpty() || !reference || !m_configuration.baseURL)
        return address;
    return reference->resolved(*m_configuration.baseURL).toString();
}

SourceTextView* MarkdownEditor::sourceView() const
{
    return m_source;
}

AddLinkSheet* MarkdownEditor::linkSheet() const
{
    return m_linkSheet;
}

MentionSheet* MarkdownEditor::mentionSheet() const
{
    return m_mentionSheet;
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
