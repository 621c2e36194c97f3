/*
 * Shows Markdown either as a column with one row per block or as source text, and keeps
 * m_markdown, the block model and the views in step. Edits in a row go to the model, which hands
 * back the whole text to be stored, counted and sent on by signal; the host's text goes the other
 * way, into the model. Rows far from the view start as empty placeholders of a guessed height and
 * are replaced when the view nears them or on idle turns. m_rows finds rows by block id, and
 * m_pendingRows tells which are still placeholders.
 */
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

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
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
// Rows this far above and below the view are built with the rows it shows,
// so a small scroll meets built rows.
constexpr int prefetchHeight = 600;
// Rows built on one idle turn of the event loop: few enough that a key
// pressed meanwhile waits for no more than a few rows' layout.
constexpr int rowsPerIdleTurn = 8;
// What a text row not built yet is taken to hold on one line.
constexpr int estimatedCharactersPerLine = 90;

qsizetype userPerceivedCharacters(const QString& text)
{
    // size() would count UTF-16 units, where one emoji often takes two or more. The walk covers
    // the whole text, so its cost grows with the page.
    Characters characters(text);
    qsizetype count = 0;
    for (Character character; characters.next(character);)
        ++count;
    return count;
}

// Showing a row in a shown column lays the column out at once: while a
// pause lasts, the rows shown are laid out together once it ends.
class ColumnLayoutPause {
public:
    // Pauses must not nest: the end of an inner one would enable the layout while the outer one
    // still counts on it being off.
    explicit ColumnLayoutPause(QLayout* layout) : m_layout(layout) { m_layout->setEnabled(false); }
    ~ColumnLayoutPause()
    {
        m_layout->setEnabled(true);
        // Enabling alone would not lay out what changed meanwhile. This drops the cached sizes and
        // posts a layout request, so the rows get their new geometry from the event loop, not
        // before the destructor returns.
        m_layout->invalidate();
    }
    ColumnLayoutPause(const ColumnLayoutPause&) = delete;
    ColumnLayoutPause& operator=(const ColumnLayoutPause&) = delete;

private:
    QLayout* m_layout;
};

// The rows of one kind, in the order of the blocks.
template <typename View>
QList<View*> rowsOf(const std::vector<EditorBlock>& blocks, const QHash<QUuid, QPointer<QWidget>>& rows)
{
    // A placeholder is a plain QWidget and fails the cast, so it is silently left out: callers
    // that want every block's row build all rows first.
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
        // Stored before the signal goes out, so a host that answers by calling setMarkdown() with
        // the same text is stopped at that method's first check instead of starting a loop.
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
        m_scroll = scroll;
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MarkdownEditor::buildRowsNearView);
    } else {
        m_columnLayout->setContentsMargins(0, 0, 0, 0);
        rich->addWidget(m_column);
    }

    // A single shot with no delay fires once the events already waiting are handled. Each turn
    // that leaves placeholders has to start it again, which scheduleIdleBuild() does.
    m_idleBuild = new QTimer(this);
    m_idleBuild->setSingleShot(true);
    m_idleBuild->setInterval(0);
    connect(m_idleBuild, &QTimer::timeout, this, &MarkdownEditor::buildRowsOnIdle);
    connect(m_model, &EditorModel::blocksChanged, this, &MarkdownEditor::rebuildColumn);
    connect(m_model, &EditorModel::activeChanged, this, &MarkdownEditor::followActiveBlock);
    connect(m_model, &EditorModel::selectedImageChanged, this, &MarkdownEditor::showSelection);
    connect(m_model, &EditorModel::focusRequested, this, [this] {
        // Put off by one turn, so that rows for blocks added in the same change are in the column
        // before one of them is looked up. The id is read when the timer fires, not here.
        QTimer::singleShot(0, this, &MarkdownEditor::honourFocusRequest);
    });
    connect(m_model, &EditorModel::linkRequestChanged, this, &MarkdownEditor::showLinkSheet);
    connect(m_model, &EditorModel::mentionSessionChanged, this, &MarkdownEditor::showMentionSheet);
    // The model took its text before the signals above were connected, so the first column and the
    // toolbar's controller are set by hand.
    rebuildColumn();
    followActiveBlock();
}

MarkdownEditor::~MarkdownEditor()
{
    // The views go before the model whose controllers they call.
    m_idleBuild->stop();
    // Deleting the column deletes its rows now. Left to the base class, the model, which is a
    // child of this widget too and was added earlier, could go before them.
    delete m_column;
    m_column = nullptr;
}

void MarkdownEditor::setMarkdown(const QString& markdown)
{
    if (m_markdown == markdown)
        return;
    // The new text is kept before the source view is told, because that view's binding reads it
    // from m_markdown.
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
        // Adding the widget gives it no stretch, and only a box layout can set one afterwards. The
        // hidden rich part takes no room, so the source view gets all of the height.
        static_cast<QBoxLayout*>(layout())->setStretchFactor(m_source, 1);
        m_rich->hide();
        m_source->show();
    } else {
        m_mode = Mode::rich;
        // The source view may be in the middle of its own button's click.
        m_source->hide();
        m_source->deleteLater();
        // Cleared at once, although the view itself lives until the event loop runs again:
        // showCounter() and setMarkdown() then leave the dying view alone.
        m_source = nullptr;
        m_rich->show();
        // Focus waits a turn, until the rich part is back on screen. The model is the timer's
        // context, so the call is dropped if the model is gone by then.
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
    // A temporary model reads the text into blocks and gives back its own writing of them. No
    // editor is made and nothing is shown.
    const EditorModel model(markdown, EditorTheme(17, EditorTheme::systemAccentColor(), std::nullopt));
    return model.lastSerialized();
}

std::optional<QString> MarkdownEditor::counterText() const
{
    if (!m_configuration.characterLimit)
        return std::nullopt;
    // Five characters typed with a limit of 300 give "5/300". The limit is only displayed: a
    // longer text is kept whole and reads, say, "301/300".
    return QString::number(userPerceivedCharacters(m_markdown)) + u'/' + QString::number(*m_configuration.characterLimit);
}

QList<RichTextView*> MarkdownEditor::textViews()
{
    // Placeholders are not views of the wanted kind, so the whole column is built first. On a long
    // page this does at once the work that idle turns would have spread out.
    buildAllRows();
    return rowsOf<RichTextView>(m_model->blocks(), m_rows);
}

QList<ImageBlockView*> MarkdownEditor::imageViews()
{
    buildAllRows();
    return rowsOf<ImageBlockView>(m_model->blocks(), m_rows);
}

QWidget* MarkdownEditor::makeRow(const EditorBlock& block)
{
    // The closures below hold the id and ask the model each time. A reference to the block would
    // not outlive a change of the model's list, while the row often does.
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
                                        // The new description makes rowImage() differ from the one
                                        // noted for this row, so the rebuild replaces the row
                                        // whose closure is running. That works because the old row
                                        // is deleted later, not on the spot.
                                        m_model->setAltText(text, id);
                                        rebuildColumn();
                                    }};
    auto* view = new ImageBlockView(std::move(shown), m_model->theme().tint(), m_configuration.baseURL, m_pictures,
                                    std::move(actions));
    // A row made after the selection changed has missed the signal that showSelection() answers,
    // so it asks for the state itself.
    view->setSelected(m_model->selectedImageID() == id);
    return view;
}

void MarkdownEditor::rebuildColumn()
{
    const std::vector<EditorBlock>& blocks = m_model->blocks();
    const auto [bandTop, bandBottom] = bandNearView();
    QHash<QUuid, QPointer<QWidget>> rows;
    QSet<QUuid> pending;
    int top = 0;
    for (const EditorBlock& block : blocks) {
        const QUuid id = block.id();
        // Rows are taken out of m_rows as their blocks are met, so what is left there after the
        // loop belongs to blocks that no longer exist.
        QPointer<QWidget> row = m_rows.take(id);
        const bool wasPending = m_pendingRows.contains(id);
        if (auto* view = qobject_cast<RichTextView*>(row.data()))
            view->syncFromBinding();
        else if (row && !wasPending && (block.asText() || m_rowImages.value(id) != rowImage(block))) {
            // Reached when a built image row no longer matches its block's address, video or
            // description, or when its block has become text. With the pointer cleared, the
            // branches below make a fresh row or a placeholder.
            row->deleteLater();
            row = nullptr;
        }
        // A new block is built at once where it can be seen: one the user
        // adds is there, and a page opened shows its first screen built.
        if (!row && top < bandBottom && top + estimatedHeight(block) > bandTop) {
            row = makeRow(block);
            if (block.asImage())
                m_rowImages.insert(id, rowImage(block));
        } else if (!row || wasPending) {
            // A placeholder from an earlier pass stays one here even inside the band. The idle
            // build scheduled at the end starts with the rows near the view and replaces it there.
            if (!row)
                row = makePendingRow(block);
            pending.insert(id);
        }
        // A placeholder has no layout and so no valid size hint; its fixed height is its minimum
        // height. The sum estimates where the next row starts: after rows of 100 and 50 pixels,
        // the third is taken to begin at 100 + 4 + 50 + 4 = 158.
        top += (pending.contains(id) ? row->minimumHeight() : row->sizeHint().height()) + blockSpacing;
        rows.insert(id, row);
    }
    // Rows of blocks that went may be in the middle of a call of their own.
    for (const QPointer<QWidget>& gone : std::as_const(m_rows))
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    // Both must be replaced before the loop that places the rows, since placeRow() looks in
    // m_pendingRows to tell placeholders from built rows.
    m_rows = rows;
    m_pendingRows = pending;
    for (auto it = m_rowImages.begin(); it != m_rowImages.end();)
        it = m_rows.contains(it.key()) ? std::next(it) : m_rowImages.erase(it);
    const ColumnLayoutPause pause(m_columnLayout);
    // This deletes the layout's items, not the widgets they hold. The rows stay children of the
    // column and are added again in the order of the blocks.
    while (m_columnLayout->count() > 0)
        delete m_columnLayout->takeAt(0);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        QWidget* row = m_rows.value(blocks[i].id());
        placeRow(row, i);
        m_columnLayout->addWidget(row, row->sizePolicy().verticalPolicy() == QSizePolicy::MinimumExpanding ? 1 : 0);
        // A widget added to a parent that is already on screen stays hidden until it is shown.
        row->show();
    }
    // When no last text row takes the spare height, a stretch does, which keeps the rows at the
    // top. The list must hold at least one block here, as back() has no answer for an empty one.
    if (!m_configuration.ownsScrolling || !blocks.back().asText())
        m_columnLayout->addStretch(1);
    scheduleIdleBuild();
}

void MarkdownEditor::placeRow(QWidget* row, std::size_t index) const
{
    // A placeholder keeps the fixed height it was given. buildRow() therefore takes the id out of
    // m_pendingRows before it places the real row.
    if (m_pendingRows.contains(m_model->blocks()[index].id()))
        return;
    const std::vector<EditorBlock>& blocks = m_model->blocks();
    const bool fills = m_configuration.ownsScrolling && index + 1 == blocks.size() && blocks[index].asText();
    // A picture row keeps its height following its width.
    QSizePolicy policy = row->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    policy.setVerticalPolicy(fills ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed);
    row->setSizePolicy(policy);
    // A column of one text block scrolls in that block's own view, which
    // lays out only what it shows: a long page opens at once.
    if (auto* text = qobject_cast<RichTextView*>(row))
        text->setScrollsItself(fills && blocks.size() == 1);
}

QWidget* MarkdownEditor::makePendingRow(const EditorBlock& block) const
{
    auto* row = new QWidget;
    row->setFixedHeight(estimatedHeight(block));
    return row;
}

int MarkdownEditor::estimatedHeight(const EditorBlock& block) const
{
    if (!block.asText())
        return ImageBlockView::placeholderHeight;
    const QString& markdown = block.asText()->markdown;
    // Each line break counts as a line, and the length adds one more for every 90 characters: 200
    // characters with one break give 1 + 1 + 2 = 4 lines. Empty text still counts as one. The
    // product is capped below at the largest height a widget can have.
    const qsizetype lines = markdown.count(u'\n') + 1 + markdown.size() / estimatedCharactersPerLine;
    return int(std::min<qsizetype>(lines * QFontMetrics(m_model->theme().bodyFont()).lineSpacing(), QWIDGETSIZE_MAX));
}

std::pair<int, int> MarkdownEditor::bandNearView() const
{
    // Before the column is first shown, the view is its first screen.
    if (!m_scroll || !m_scroll->isVisible())
        return {0, (screen() ? screen()->availableGeometry().height() : 0) + prefetchHeight};
    const int top = m_scroll->verticalScrollBar()->value();
    // In the column's coordinates: scrolled to 1000 in a view 800 high, the band runs from 400 to
    // 2400. Near the top it starts below zero, which does no harm to the overlap tests.
    return {top - prefetchHeight, top + m_scroll->viewport()->height() + prefetchHeight};
}

void MarkdownEditor::buildRow(const QUuid& id)
{
    // Callers may pass an id whose row is already built; nothing happens then. A pending id comes
    // from the last rebuild and must still be in the model's list, since the block found below is
    // used unchecked.
    if (!m_pendingRows.remove(id))
        return;
    const std::vector<EditorBlock>& blocks = m_model->blocks();
    const auto block = std::find_if(blocks.begin(), blocks.end(), [&id](const EditorBlock& b) { return b.id() == id; });
    QWidget* row = makeRow(*block);
    if (block->asImage())
        m_rowImages.insert(id, rowImage(*block));
    placeRow(row, std::size_t(block - blocks.begin()));
    QWidget* stand = m_rows.value(id);
    // replaceWidget() hands back the old layout item, which is now the caller's to delete. The
    // placeholder is a separate object and is deleted after it.
    delete m_columnLayout->replaceWidget(stand, row);
    delete stand;
    m_rows.insert(id, row);
    // The anchor may have been noted on the placeholder, whose event filter went with it. Without
    // a new one, the view would stop following this row.
    if (m_viewAnchor && m_viewAnchor->first == id)
        row->installEventFilter(this);
    row->show();
}

void MarkdownEditor::buildRows(const std::function<bool(const QWidget* row)>& wanted)
{
    if (m_pendingRows.isEmpty())
        return;
    const std::vector<EditorBlock>& blocks = m_model->blocks();
    const ColumnLayoutPause pause(m_columnLayout);
    // The loop goes over the blocks, not m_pendingRows, because buildRow() removes from that set.
    // The predicate is asked only about placeholders, in page order, and with the layout paused it
    // sees the geometry from before this batch.
    for (const EditorBlock& block : blocks)
        if (m_pendingRows.contains(block.id()) && wanted(m_rows.value(block.id())))
            buildRow(block.id());
}

void MarkdownEditor::noteViewAnchor()
{
    // Needs the scroll area, which buildRowsNearView() checks before calling. At the very top no
    // anchor is kept, so the page stays at its beginning whatever grows below.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (m_viewAnchor)
        if (QWidget* row = m_rows.value(m_viewAnchor->first))
            row->removeEventFilter(this);
    m_viewAnchor.reset();
    if (scrolled == 0)
        return;
    // The anchor is the first row that reaches into the view, with the distance from the view's
    // top to the row's bottom. Scrolled to 500 with that bottom at 530, the distance is 30.
    for (const EditorBlock& block : m_model->blocks())
        if (QWidget* row = m_rows.value(block.id()); row && row->geometry().bottom() >= scrolled) {
            m_viewAnchor = {block.id(), row->geometry().bottom() - scrolled};
            row->installEventFilter(this);
            return;
        }
}

bool MarkdownEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Rows above the view that take their true heights (built, or their
    // pictures loaded) move the rows it shows: the view follows them.
    const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    // The row is looked up anew, so late events of a row that has since been replaced are ignored.
    // The event is only watched and still reaches the row.
    if (moved && m_viewAnchor && watched == m_rows.value(m_viewAnchor->first))
        keepViewAnchor();
    return QWidget::eventFilter(watched, event);
}

void MarkdownEditor::keepViewAnchor()
{
    if (!m_viewAnchor)
        return;
    // If rows above grew by 100, a bottom once at 530 is now at 630, and with a distance of 30 the
    // view scrolls to 600. A changed value leads back through buildRowsNearView(), which notes a
    // new anchor; an unchanged one sends no signal, so this settles.
    const auto [id, offset] = *m_viewAnchor;
    // A row that grows with the user's typing pushes the rows below it down.
    if (const QWidget* row = m_rows.value(id); row && !row->isAncestorOf(QApplication::focusWidget()))
        m_scroll->verticalScrollBar()->setValue(row->geometry().bottom() - offset);
}

void MarkdownEditor::buildRowsNearView()
{
    if (!m_scroll)
        return;
    // Noted before any row is built, while the geometry still matches what the user sees. The rows
    // built next may change height and push that part of the page away.
    noteViewAnchor();
    const auto [top, bottom] = bandNearView();
    buildRows([top, bottom](const QWidget* row) {
        return row->geometry().top() < bottom && row->geometry().bottom() > top;
    });
}

void MarkdownEditor::buildAllRows()
{
    buildRows([](const QWidget*) { return true; });
}

void MarkdownEditor::buildRowsOnIdle()
{
    buildRowsNearView();
    // Rows near the view were built above without a limit; the budget covers the rest. Only
    // placeholders use it up, so 20 far rows take three turns, of 8, 8 and 4.
    int budget = rowsPerIdleTurn;
    buildRows([&budget](const QWidget*) { return budget-- > 0; });
    scheduleIdleBuild();
}

void MarkdownEditor::scheduleIdleBuild()
{
    if (!m_pendingRows.isEmpty() && !m_idleBuild->isActive())
        m_idleBuild->start();
}

QString MarkdownEditor::rowImage(const EditorBlock& block) const
{
    // What an image row shows of its block: when it changes, the row is made again.
    const EditorBlock::Image& image = *block.asImage();
    return image.url + u'\n' + image.video.value_or(QString()) + u'\n' + m_model->altText(block.id());
}

void MarkdownEditor::showSelection()
{
    // Every image row is told, so the one selected before is cleared in the same pass.
    // Placeholders are skipped and get their state in makeRow().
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
    // The request may have been withdrawn since the timer was set, and then there is nothing to
    // focus.
    const std::optional<QUuid> id = m_model->focusRequestID();
    if (!id)
        return;
    // The block may be far from the view and still a placeholder, which cannot take the focus, so
    // its row is built first. An image row is left without it.
    buildRow(*id);
    if (auto* view = qobject_cast<RichTextView*>(m_rows.value(*id).data()))
        view->focusTextView();
}

void MarkdownEditor::showLinkSheet()
{
    const std::optional<RichEditorController::LinkRequest> request = m_model->linkRequest();
    if (!request || m_linkSheet)
        return;
    auto insert = [this](const QString& text, const URL& address) {
        // Asked for when the link is inserted, not when the sheet opens: the sheet stays up while
        // the event loop runs, and the controller may be gone by then.
        if (RichEditorController* controller = m_model->requestingController())
            controller->insertLink(text, address.toString());
    };
    auto* sheet = new AddLinkSheet(request->text, absoluteAddress(request->url.value_or(QString())), m_configuration.tintColor,
                                   m_configuration.baseURL, std::move(insert), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_linkSheet = sheet;
    // finished comes after both accepting and cancelling, so the request is cleared either way.
    // open() below returns at once, which is why the sheet deletes itself on closing.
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
            // Cleared before close(), which makes the sheet send finished. The handler below would
            // otherwise take this for the user's own dismissal and cancel the mention.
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
    // Kept to compare with later signals: the same id means only the query has changed, while
    // another id closes this sheet and opens a new one.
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
    // An empty address is returned as it is, since resolving it would give the page's own address.
    // One that does not parse, or has no base to resolve against, also comes back unchanged; one
    // that is already absolute keeps its target.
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
    // No video address in the last place makes this a picture. Like the handle's other calls, it
    // does nothing while no model is connected.
    if (m_model)
        m_model->insertMedia(url, description, std::move(data), std::nullopt);
}

void MarkdownEditorHandle::insertVideo(const QString& url, const QString& poster, const QString& description,
                                       std::optional<QByteArray> data)
{
    // The order differs from this method's own: the poster goes where a picture's address would,
    // because that is what the row displays, and the video's address goes last.
    if (m_model)
        m_model->insertMedia(poster, description, std::move(data), url);
}

}  // namespace verrin
