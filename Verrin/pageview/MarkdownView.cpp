#include "Verrin/pageview/MarkdownView.h"

#include "Verrin/loading/addresses/TextFragment.h"
#include "Verrin/pageview/FindIndicator.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/PageScrollView.h"
#include "Verrin/pageview/PageViewHost.h"
#include "Verrin/pageview/ReadingPlace.h"
#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/PagePictures.h"
#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/SystemAppearance.h"
#include "base/UnicodeText.h"
#include "markdown/MarkdownDocument.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <QFutureWatcher>

#include <algorithm>

namespace verrin {

namespace {

// How far below the top edge an anchor's heading comes to stand.
constexpr double anchorMargin = 12;

// How a heading anchor is looked up: canonically composed and lower-cased.
QString anchorKey(QStringView text)
{
    return normalizedNFC(lowercased(text));
}

}  // namespace

std::optional<int> MarkdownView::readingOffset() const
{
    if (const std::optional<int> held = m_place->offset())
        return held;
    const QRectF visible = m_textView->visibleRect();
    if (visible.top() <= 0)
        return std::nullopt;
    // A reader at the very end comes back to the end (ReadingPlace), not to
    // the paragraph that the top line belongs to, which starts above it.
    const QScrollBar& scroll = *m_textView->verticalScrollBar();
    if (scroll.value() >= scroll.maximum())
        return m_textView->document()->characterCount() - 1;
    return m_textView->textOffset(visible.top());
}

std::optional<int> MarkdownView::anchorOffset(const QHash<QString, int>& anchors, const QString& fragment)
{
    // Addresses carry their fragment percent-encoded (UTF-8); outlines give
    // the slug itself, in which a "%" cannot occur.
    const QString decoded = decodeUTF8(QByteArray::fromPercentEncoding(fragment.toUtf8()).toStdString());
    const QString wanted = anchorKey(decoded);
    // A fragment written like its heading ("#Über uns") finds it as well.
    const QString asSlug = anchorKey(MarkdownDocument::headingSlug(decoded));
    std::optional<int> bySlug;
    for (const auto& [slug, offset] : anchors.asKeyValueRange()) {
        const QString key = anchorKey(slug);
        if (key == wanted)
            return offset;
        if (key == asSlug)
            bySlug = offset;
    }
    return bySlug;
}

MarkdownView::MarkdownView(QWidget* parent)
    : QWidget(parent)
    , m_textView(new LinkTextView(this))
    , m_scrollView(new PageScrollView(*m_textView))
    , m_place(new ReadingPlace(*m_textView))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this, &MarkdownView::updateSection);
    connect(m_textView, &LinkTextView::painted, this, &MarkdownView::noteDrawn);
    // A switch between the desktop's light and dark look renders the page
    // again in the theme's other colours, at the same place.
    connect(&SystemAppearance::shared(), &SystemAppearance::colorSchemeChanged, this, [this] {
        if (m_inputs)
            update(Inputs(*m_inputs));
    });
}

MarkdownView::~MarkdownView()
{
    // The text view scrolls while it is destroyed, after this view's part is gone.
    disconnect(m_textView->verticalScrollBar(), nullptr, this, nullptr);
    m_textView->detachPictures();
    if (m_ownsWhole)
        m_whole.cancel();
}

void MarkdownView::setHost(PageViewHost* host)
{
    m_host = host;
    m_textView->setHost(host);
}

ImageCache& MarkdownView::imageCache() const
{
    return m_imageCache ? *m_imageCache : ImageCache::shared();
}

void MarkdownView::update(const Inputs& given)
{
    Inputs inputs = given;
    if (!inputs.theme.colorScheme)
        inputs.theme.appearance = SystemAppearance::shared().colorScheme();
    m_inputs = inputs;
    m_inputs->scrollAnchor.reset();
    if (m_host && m_host->refreshes()) {
        m_scrollView->onRefresh = [host = m_host] { host->pageRefresh(); };
        m_scrollView->onPull = [host = m_host](double progress) { host->pagePull(progress); };
    } else {
        m_scrollView->onRefresh = nullptr;
        m_scrollView->onPull = nullptr;
    }
    m_scrollView->setDocumentID(inputs.documentID);
    m_textView->setMaxContentWidth(PageColumn::width(inputs.theme) * inputs.zoom);
    if (!(m_theme && *m_theme == inputs.theme))
        applyTheme(inputs.theme);
    m_textView->pageTheme = inputs.theme.id;
    if (m_host)
        m_host->registerPageView(m_textView);
    renderDocument(inputs);
    if (m_documentID != inputs.documentID)
        showNewDocument(inputs);
    if (inputs.scrollAnchor)
        scrollToAnchor(*inputs.scrollAnchor);
}

void MarkdownView::applyTheme(const Theme& theme)
{
    m_theme = theme;
    QPalette palette = m_textView->palette();
    const QPalette standard = QApplication::palette(m_textView);
    if (theme.background) {
        palette.setColor(QPalette::Base, theme.resolved(*theme.background));
        QColor selection = theme.resolved(theme.accent);
        selection.setAlphaF(0.32f);
        palette.setColor(QPalette::Highlight, selection);
    } else {
        palette.setColor(QPalette::Base, standard.color(QPalette::Base));
        palette.setColor(QPalette::Highlight, standard.color(QPalette::Highlight));
    }
    // Selected text keeps its colours; only the ground under it changes.
    palette.setColor(QPalette::HighlightedText, theme.resolved(theme.text));
    palette.setColor(QPalette::Text, theme.resolved(theme.text));
    m_textView->setPalette(palette);
}

bool MarkdownView::renderDocument(const Inputs& inputs)
{
    Prerendered::Key key{inputs.document, inputs.baseURL, inputs.zoom, inputs.theme};
    if (m_rendered == key && m_documentID == inputs.documentID)
        return false;
    // The same page in a new theme or zoom keeps the paragraph at the top.
    int position = 0;
    if (m_rendered && m_rendered->document == inputs.document && m_documentID == inputs.documentID) {
        const double y = m_textView->visibleRect().top();
        if (y - PageColumn::verticalInset > 1)
            position = m_textView->textOffset(y).value_or(0);
    }
    DocumentRenderer::Output output;
    QFuture<DocumentRenderer::Output> whole;
    bool ownsWhole = false;
    if (inputs.prerendered && inputs.prerendered->key == key) {
        output = inputs.prerendered->output;
        whole = inputs.prerendered->whole;
    } else if (m_rendered == key) {
        // A new document number for what is shown: the same inputs give the
        // same text, so it is shown again rather than rendered again.
        output = m_output;
        whole = m_whole;
        ownsWhole = m_ownsWhole;
    } else {
        LaunchMarks& marks = m_host ? m_host->launchMarks() : LaunchMarks::off();
        const auto start = marks.enabled() ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
        // Here on the GUI thread only the first screen; the rest on a worker.
        DocumentRenderer::Parts parts = DocumentRenderer::renderInParts(inputs.document.blocks,
            inputs.document.frontMatter, inputs.baseURL, inputs.theme, inputs.zoom, thread());
        output = std::move(parts.first);
        whole = std::move(parts.whole);
        ownsWhole = true;
        if (marks.enabled())
            marks.time(start, u"render on the main thread"_qs);
        ++m_renderCount;
    }
    m_rendered = std::move(key);
    if (output.text != m_output.text)
        awaitWhole(whole, ownsWhole, !output.complete);
    showOutput(std::move(output));
    // A new page's cursor stands at its start already. Setting a cursor
    // makes Qt bring it into view, which lays out the whole paragraph it is
    // in: a paragraph of megabytes held the first paint up for most of a
    // second. Only a page shown again has a selection to drop.
    const QTextCursor cursor = m_textView->textCursor();
    if (cursor.position() != 0 || cursor.hasSelection())
        m_textView->setTextCursor(QTextCursor(m_textView->document()));
    if (position > 0)
        m_textView->scrollToOffset(position, 0);
    return true;
}

void MarkdownView::showOutput(DocumentRenderer::Output output)
{
    m_anchors = output.anchors;
    m_sections.clear();
    for (auto anchor = output.anchors.begin(); anchor != output.anchors.end(); ++anchor)
        m_sections.emplace_back(anchor.value(), anchor.key());
    std::sort(m_sections.begin(), m_sections.end());
    m_section.reset();
    auto pictures = std::make_unique<PagePictures>(imageCache());
    m_textView->setPage(output.text, pictures.get());
    m_pictures = std::move(pictures);
    m_output = std::move(output);
}

void MarkdownView::awaitWhole(QFuture<DocumentRenderer::Output> whole, bool owned, bool pending)
{
    // A rendering of our own that nothing shows any more stops; one made
    // ahead may still be shown again, and finishes.
    if (m_ownsWhole && m_whole.isRunning())
        m_whole.cancel();
    m_whole = whole;
    m_ownsWhole = owned;
    m_pendingAnchor.reset();
    const int generation = ++m_wholeGeneration;
    if (!pending)
        return;
    auto* watcher = new QFutureWatcher<DocumentRenderer::Output>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const QFuture<DocumentRenderer::Output> done = watcher->future();
        if (generation == m_wholeGeneration && !done.isCanceled() && done.resultCount() > 0)
            showWhole(done.result());
    });
    watcher->setFuture(whole);
}

void MarkdownView::showWhole(DocumentRenderer::Output whole)
{
    // The whole page begins as its first screen did: the reader stays at
    // the same place, with the same words selected.
    QScrollBar& scroll = *m_textView->verticalScrollBar();
    const int top = scroll.value();
    const std::optional<int> held = m_place->offset();
    // Read before the first screen's text goes: a cursor of freed text has no position.
    const QTextCursor selected = m_textView->textCursor();
    const int from = selected.anchor();
    const int to = selected.position();
    const std::optional<QString> section = m_section;
    m_whole = {};
    showOutput(std::move(whole));
    m_section = section;
    const int last = m_textView->document()->characterCount() - 1;
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(std::min(from, last));
    cursor.setPosition(std::min(to, last), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
    if (PageLayout* layout = m_textView->pageLayout())
        layout->ensureLayoutDownTo(top + m_textView->viewport()->height());
    scroll.setValue(top);
    if (held)
        m_place->hold(*held);
    if (const std::optional<QString> anchor = std::exchange(m_pendingAnchor, std::nullopt))
        scrollToAnchor(*anchor);
}

void MarkdownView::showNewDocument(const Inputs& inputs)
{
    m_documentID = inputs.documentID;
    m_textView->verticalScrollBar()->setValue(0);
    m_place->release();
    // The place it was left at, once the page is laid out that far (an
    // offset past the first screen waits for the whole page).
    if (inputs.restoreOffset && *inputs.restoreOffset >= 1)
        m_place->hold(*inputs.restoreOffset);
    if (!m_host)
        return;
    // The pictures that are loading now arrive or fail first.
    QPointer<MarkdownView> self(this);
    const int documentID = m_documentID;
    [](QPointer<MarkdownView> self, int documentID) -> QCoro::Task<void> {
        co_await self->imageCache().waitForLoads();
        if (!self)
            co_return;
        self->m_loadedDocument = documentID;
        self->reportFirstScreen();
    }(self, documentID);
}

void MarkdownView::noteDrawn()
{
    if (m_drawnDocument == m_documentID)
        return;
    m_drawnDocument = m_documentID;
    if (m_host && !m_textView->document()->isEmpty())
        m_host->launchMarks().mark(u"page drawn"_qs);
    reportFirstScreen();
}

void MarkdownView::reportFirstScreen()
{
    // A page made ready out of sight (in a tab behind another) had its first
    // screen then: the wait for the tab to be chosen is no part of its load.
    const bool drawn = m_drawnDocument == m_documentID || !isVisible();
    const bool ready = drawn && m_loadedDocument == m_documentID;
    if (!m_host || !ready || m_reportedDocument == m_documentID)
        return;
    m_reportedDocument = m_documentID;
    m_host->firstScreenLoaded(m_documentID);
}

void MarkdownView::scrollToAnchor(const QString& anchor)
{
    bool found = false;
    if (const std::optional<int> heading = anchorOffset(m_anchors, anchor)) {
        m_textView->scrollToOffset(*heading, anchorMargin);
        found = true;
    } else if (const std::optional<std::pair<int, int>> passage
               = textFragmentRange(m_textView->document()->toPlainText(), anchor)) {
        const auto [from, to] = *passage;
        m_textView->scrollToOffset(from, anchorMargin);
        QTextCursor cursor(m_textView->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        m_textView->setTextCursor(cursor);
        // Once the scroll has settled, the words flash where they stand.
        QTimer::singleShot(0, m_textView, [view = m_textView, from, to] { FindIndicator::show(*view, from, to); });
        found = true;
    }
    // Not in the first screen: perhaps in the rest of the page.
    if (!found && !m_output.complete)
        m_pendingAnchor = anchor;
    QTimer::singleShot(0, this, [this] { Q_EMIT scrollAnchorHandled(); });
}

void MarkdownView::updateSection()
{
    if (m_sections.empty())
        return;
    const QRectF visible = m_textView->visibleRect();
    const double height = m_textView->document()->documentLayout()->documentSize().height();
    const int position = visible.bottom() >= height - 1
        ? m_textView->bottomOffset()
        : m_textView->textOffset(visible.top() + 24).value_or(0);
    QString slug = m_sections.front().second;
    for (const auto& [offset, name] : m_sections)
        if (offset <= position + 1)
            slug = name;
    if (slug == m_section)
        return;
    m_section = slug;
    if (m_host)
        m_host->sectionChanged(slug);
}

}  // namespace verrin
