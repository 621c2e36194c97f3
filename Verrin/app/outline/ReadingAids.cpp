/*
 * Ties one tab's model and page view to the find bar, the outline with its edge, the painted mark
 * and the loading logo. The constructor builds these helpers, connects the signals, and then runs
 * the outline and logo updates once, since signals report later changes only. Each update works
 * its state out anew from the model, the settings or the shared link mark, so repeating one does
 * no harm. Find commands go through the bar, whose finder findInTexts swaps between the page's and
 * one over an editor's texts.
 */
#include "Verrin/app/outline/ReadingAids.h"

#include "Verrin/app/outline/OutlineSidebar.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/loading/addresses/TextFragment.h"
#include "Verrin/browser/LoadingLogoDelay.h"
#include "Verrin/pageview/FindBar.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/LoadingLogo.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageFinder.h"
#include "Verrin/pageview/PageHighlights.h"
#include "Verrin/pageview/SidebarEdge.h"
#include "base/Settings.h"

#include <QEvent>
#include <QLineEdit>

namespace verrin {

namespace {

const QString outlineVisibleKey = QStringLiteral("outline.visible");
const QString outlineWidthKey = QStringLiteral("outline.width");
// The outline shows only for a page with at least this many headings.
constexpr qsizetype minimumOutlineItems = 2;

}  // namespace

ReadingAids::ReadingAids(BrowserModel& model, MarkdownView& view, Settings& settings, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_view(view)
    , m_settings(settings)
    , m_highlights(new PageHighlights(view.textView()))
    , m_finder(new PageFinder(view.textView(), *m_highlights))
    , m_findBar(new FindBar(*m_finder))
    , m_outline(new OutlineSidebar)
    , m_edge(new SidebarEdge(OutlineSidebar::minimumWidth, OutlineSidebar::maximumWidth))
{
    connect(m_findBar, &FindBar::closed, this, [this] {
        // The editor's text the find stopped in, else the page, takes the keys back.
        QWidget* text = m_textFinder ? m_textFinder->currentText() : nullptr;
        (text ? text : &m_view.textView())->setFocus(Qt::OtherFocusReason);
    });
    // The model is the connection's context object as well as its receiver, so the captured
    // reference is not used after the model is gone.
    connect(m_outline, &OutlineSidebar::go, &model, [&model](const QString& slug) { model.setScrollAnchor(slug); });
    connect(&model, &BrowserModel::outlineChanged, this, [this] {
        m_outline->setItems(m_model.outline());
        showOutline();
    });
    connect(&model, &BrowserModel::editorChanged, this, &ReadingAids::showOutline);
    connect(&model, &BrowserModel::currentSectionChanged, this,
            [this] { m_outline->setCurrent(m_model.currentSection()); });
    connect(m_edge, &SidebarEdge::sidebarWidthChanged, this, [this](double width) { m_outline->setFixedWidth(int(width)); });
    // The width is kept once the drag ends, not at every step of it.
    connect(m_edge, &SidebarEdge::dragFinished, this,
            [this](double width) { m_settings.setValue(outlineWidthKey, width); });
    // A width or visibility set elsewhere reaches this tab here; other keys are ignored.
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key == outlineVisibleKey || key == outlineWidthKey)
            showOutline();
    });
    connect(&LinkMark::shared(), &LinkMark::targetChanged, this, &ReadingAids::showMark);
    // The mark's ranges are places in the document's text, so a new page needs them worked out
    // again.
    connect(m_highlights, &PageHighlights::pageChanged, this, &ReadingAids::showMark);
    // The list deduces a single type, so a signal added here must have the same signature as the
    // others.
    for (auto changed : {&BrowserModel::phaseChanged, &BrowserModel::documentIDChanged, &BrowserModel::urlChanged,
                         &BrowserModel::pageChanged})
        connect(&model, changed, this, &ReadingAids::showLoadingLogo);
    // Needed for eventFilter to see the view's resizes and keep the logo centred.
    view.installEventFilter(this);
    m_outline->setItems(model.outline());
    m_outline->setCurrent(model.currentSection());
    showOutline();
    showLoadingLogo();
}

void ReadingAids::showLoadingLogo()
{
    const std::optional<std::chrono::milliseconds> delay = loadingLogoDelay(m_model);
    if (!delay) {
        // The QPointer turns null with the deletion, so the next call that gets a delay builds a
        // new logo. Without a logo the deletion does nothing.
        delete m_logo;
        return;
    }
    // A logo already waiting or showing goes on; a new one starts invisible.
    if (m_logo)
        return;
    m_logo = new LoadingLogo(*delay, &m_view);
    // No layout places the logo: in a view 800 wide, a logo 100 wide goes to x = 350.
    m_logo->move((m_view.width() - m_logo->width()) / 2, (m_view.height() - m_logo->height()) / 2);
    m_logo->show();
    m_logo->raise();
}

bool ReadingAids::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_view && event->type() == QEvent::Resize && m_logo)
        m_logo->move((m_view.width() - m_logo->width()) / 2, (m_view.height() - m_logo->height()) / 2);
    // The resize is only observed; the base class's answer lets the view handle it as usual.
    return QObject::eventFilter(watched, event);
}

void ReadingAids::findInTexts(std::optional<TextEditFinder::Texts> texts)
{
    // The bar lets go of the finder before, which then goes.
    TextEditFinder* before = m_textFinder;
    // The old finder is held in a plain pointer because m_textFinder is overwritten here, while
    // the bar still uses the old one until setFinder.
    m_textFinder = texts ? new TextEditFinder(std::move(*texts), this) : nullptr;
    m_findBar->setFinder(m_textFinder ? static_cast<TextFinder&>(*m_textFinder) : *m_finder);
    delete before;
}

bool ReadingAids::perform(Command command)
{
    switch (command) {
    case Command::find: m_findBar->open(); return true;
    case Command::findNext: m_findBar->step(1); return true;
    case Command::findPrevious: m_findBar->step(-1); return true;
    case Command::markPage: markSelection(); return true;
    default: return false;
    }
}

void ReadingAids::markSelection()
{
    const LinkTextView& text = m_view.textView();
    const QTextCursor cursor = text.textCursor();
    // The selection's start is the smaller position whichever way it was dragged. Without a
    // selection, nullopt asks for the page as a whole.
    markPage(m_model, cursor.hasSelection()
                          ? std::optional(text.plainText(cursor.selectionStart(), cursor.selectionEnd()))
                          : std::nullopt);
}

void ReadingAids::showOutline()
{
    // Beside an editor, or for a page of one heading, the outline has nothing to offer.
    const bool visible = m_settings.value(outlineVisibleKey).toBool(false) && !m_model.editor()
        && m_model.outline().size() >= minimumOutlineItems;
    // A width that is missing or not a number falls back to the default.
    const QJsonValue stored = m_settings.value(outlineWidthKey);
    m_edge->setSidebarWidth(stored.isDouble() ? stored.toDouble() : OutlineSidebar::defaultWidth);
    // The width is read back from the edge, which was given the limits, so that outline and edge
    // agree on one value.
    m_outline->setFixedWidth(int(m_edge->sidebarWidth()));
    m_outline->setVisible(visible);
    m_edge->setVisible(visible);
}

void ReadingAids::showMark()
{
    const std::optional<LinkMark::Target>& target = LinkMark::shared().target();
    const std::optional<LoadedPage>& page = m_model.page();
    QTextDocument* document = m_view.textView().document();
    std::vector<PageHighlights::Range> ranges;
    // Fragments are left out of the comparison, so a page opened at one section still matches a
    // target naming another place in it.
    if (target && target->passage && page && document && page->url.withoutFragment() == target->url.withoutFragment()) {
        if (const auto range = textFragmentRange(document->toPlainText(), target->linkAddress().fragment.value_or(QString())))
            ranges.push_back(*range);
    }
    // Ranges left empty, by a target of another page or a passage not found, replace the earlier
    // mark and so clear it.
    m_highlights->setRanges(PageHighlights::Layer::mark, std::move(ranges));
}

}  // namespace verrin
