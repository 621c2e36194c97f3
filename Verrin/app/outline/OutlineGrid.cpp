/*
 * Builds a tree of widgets from an outline's items and keeps it in step with the inputs. setInputs
 * compares the new inputs with the stored ones and calls build only when something drawn has
 * changed; build then replaces the whole column rather than patching it. addBlocks and makeSection
 * call each other, one level deeper each time, and makeSection also fills the slug table that
 * section and scrollToSection read. The host is told of a document's first screen from setInputs
 * or showEvent, whichever first finds the grid both filled and visible.
 */
#include "Verrin/app/outline/OutlineGrid.h"

#include "Verrin/app/outline/OutlineBlock.h"
#include "Verrin/app/outline/OutlineCards.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/outlines/OutlineFields.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageViewHost.h"
#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/SystemAppearance.h"
#include "markdown/MarkdownDocument.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace verrin {

namespace {

void showText(QLabel& label, const QString& text, const QFont& font, const QColor& color)
{
    // Outline texts are the site's: shown as they are, never as markup.
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setText(text);
    label.setFont(font);
    // palette() gives a shared, constant palette, so the colour is changed in a copy and set back.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    showText(*label, text, font, color);
    return label;
}

}  // namespace

// A section's title: a link, opened with a click, when the item has an address.
class OutlineGrid::SectionTitle : public QLabel {
public:
    SectionTitle(std::optional<URL> url, std::function<void(const URL&)> open, QWidget* parent)
        : QLabel(parent), m_url(std::move(url)), m_open(std::move(open))
    {
        if (m_url)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    // The link opens on release, and only with the left button still over the label, so dragging
    // off the title before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_url && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_open(*m_url);
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::optional<URL> m_url;
    std::function<void(const URL&)> m_open;
};

OutlineGrid::OutlineGrid(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    setAccessibleName(tr("Outline page"));
}

void OutlineGrid::setInputs(const Inputs& given)
{
    // A copy, because the appearance is filled in and the anchor is taken out before the inputs
    // are stored.
    Inputs inputs = given;
    if (!inputs.theme.colorScheme)
        inputs.theme.appearance = SystemAppearance::shared().colorScheme();
    const bool newDocument = !m_hasInputs || inputs.documentID != m_inputs.documentID;
    // The effective scheme is compared besides the theme, so that a switch between light and dark
    // counts as a change by itself. The document's ID is left out: a new document with equal
    // content keeps its widgets, yet still goes to the top and is reported below.
    const bool changed = !m_hasInputs || inputs.title != m_inputs.title || inputs.items != m_inputs.items
        || inputs.baseURL != m_inputs.baseURL || !(inputs.theme == m_inputs.theme)
        || inputs.theme.effectiveScheme() != m_inputs.theme.effectiveScheme() || inputs.zoom != m_inputs.zoom;
    // Taken out before storing, so m_inputs never holds an anchor that was already dealt with.
    const std::optional<QString> anchor = std::exchange(inputs.scrollAnchor, std::nullopt);
    m_inputs = std::move(inputs);
    m_hasInputs = true;
    if (changed)
        build();
    if (newDocument) {
        verticalScrollBar()->setValue(0);
        if (isVisible())
            reportFirstScreen();
    }
    if (anchor) {
        // An anchor that comes with a new page is not followed, only consumed.
        if (!newDocument)
            scrollToSection(*anchor);
        // Queued, so that the signal goes out from the event loop after this call has returned,
        // and a receiver may call setInputs again without re-entering it.
        QMetaObject::invokeMethod(this, &OutlineGrid::scrollAnchorHandled, Qt::QueuedConnection);
    }
}

void OutlineGrid::build()
{
    // Deleting the column deletes the title, sections and cards inside it, so the pointers kept to
    // them are dropped in the same step. On the first build there is no widget, and deleting null
    // does nothing.
    delete takeWidget();
    m_sections.clear();
    m_sectionAnchors.clear();
    m_title = nullptr;
    const Theme& theme = m_inputs.theme;
    QPalette background = viewport()->palette();
    for (const auto role : {QPalette::Base, QPalette::Window})
        background.setColor(role, theme.resolved(theme.pageBackground()));
    viewport()->setPalette(background);

    m_column = new QWidget;
    auto* layout = new QVBoxLayout(m_column);
    layout->setSpacing(int(std::round(z(blockSpacing))));
    if (m_inputs.title) {
        m_title = textLabel(*m_inputs.title, theme.font(std::nullopt, false, z(pageTitleSize), QFont::Bold),
            theme.resolved(theme.text), m_column);
        layout->addWidget(m_title);
    }
    addBlocks(*layout, m_inputs.items, 0);
    // The scroll area stretches the column to at least the viewport's height; the stretch takes
    // what is left over, so a short outline stays at the top.
    layout->addStretch(1);
    placeColumn();
    // The scroll area owns the column from here on, and the next build takes it back to delete it.
    setWidget(m_column);
}

void OutlineGrid::addBlocks(QVBoxLayout& layout, const std::vector<OPML::Outline>& items, int depth)
{
    for (const OutlineBlock& block : OutlineBlock::of(items)) {
        if (block.kind == OutlineBlock::Kind::section) {
            layout.addWidget(makeSection(*block.items.front(), depth));
            continue;
        }
        std::vector<OutlineCardFace> faces;
        faces.reserve(block.items.size());
        for (const OPML::Outline* item : block.items)
            faces.push_back(OutlineCardFace::of(*item, m_inputs.baseURL));
        // Made without a parent: adding it to the layout hands it to the widget that layout
        // belongs to.
        auto* cards = new OutlineCards(std::move(faces), m_inputs.theme, m_inputs.zoom);
        // The handlers look at m_host when a signal arrives, so a host set or cleared after the
        // build needs no rebuild.
        connect(cards, &OutlineCards::opened, this, [this](const URL& url) {
            if (m_host)
                m_host->openURL(url);
        });
        connect(cards, &OutlineCards::openedIn, this, [this](const URL& url, LinkTarget target) {
            if (m_host)
                m_host->openLink(url, target);
        });
        connect(cards, &OutlineCards::hoveredLink, this, [this](const std::optional<URL>& url) {
            if (m_host)
                m_host->linkHovered(url);
        });
        layout.addWidget(cards);
    }
}

QWidget* OutlineGrid::makeSection(const OPML::Outline& item, int depth)
{
    const Theme& theme = m_inputs.theme;
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(std::round(z(sectionSpacing))));
    const QString name = cleanOutlineText(outlineText(item));
    const std::optional<QString> link = outlineLink(item);
    // An address that does not resolve leaves the title as plain text, in the text colour and
    // without a click.
    const std::optional<URL> url = link ? resolveLink(*link, m_inputs.baseURL) : std::nullopt;
    auto* title = new SectionTitle(url, [this](const URL& address) {
        if (m_host)
            m_host->openURL(address);
    }, section);
    showText(*title, name, theme.font(std::nullopt, false, z(OutlineBlock::titleSize(depth)), QFont::Bold),
        theme.resolved(url ? theme.link : theme.text));
    title->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(title);
    const QString description = cleanOutlineText(item.attributes.value(QStringLiteral("description")));
    if (!description.isEmpty())
        layout->addWidget(textLabel(description, theme.font(std::nullopt, false, z(descriptionSize), QFont::Normal),
            theme.resolved(theme.secondary), section));
    addBlocks(*layout, item.children, depth + 1);
    // The first section with a slug is the one an anchor finds.
    const QString slug = MarkdownDocument::headingSlug(name);
    if (!m_sectionAnchors.contains(slug)) {
        // The index is the size before the push, so it matches the section's place in the vector:
        // with two stored, the next gets 2. A section whose slug is taken is still shown, but not
        // stored.
        m_sectionAnchors.insert(slug, int(m_sections.size()));
        m_sections.push_back(section);
    }
    return section;
}

void OutlineGrid::placeColumn()
{
    if (!m_column)
        return;
    // Centres the column by its side margins. With a viewport of 1000 and a column of 700 at zoom
    // 1, each side gets 150; at zoom 1.5 the column wants 1050, the half difference is -25, and
    // the side stays at 20.
    const int side = std::max(sidePadding,
        int(std::round((viewport()->width() - PageColumn::width(m_inputs.theme) * m_inputs.zoom) / 2)));
    const int vertical = int(std::round(z(verticalPadding)));
    m_column->layout()->setContentsMargins(side, vertical, side, vertical);
}

int OutlineGrid::columnWidth() const
{
    if (!m_column)
        return 0;
    const QMargins margins = m_column->layout()->contentsMargins();
    return m_column->width() - margins.left() - margins.right();
}

QList<OutlineCards*> OutlineGrid::cardRuns() const
{
    return m_column ? m_column->findChildren<OutlineCards*>() : QList<OutlineCards*>();
}

QWidget* OutlineGrid::section(const QString& anchor) const
{
    const std::optional<int> index = MarkdownView::anchorOffset(m_sectionAnchors, anchor);
    return index ? m_sections[size_t(*index)] : nullptr;
}

QLabel* OutlineGrid::sectionTitle(const QString& slug) const
{
    QWidget* found = section(slug);
    // Every section's title has this object name, so only direct children are searched, which
    // keeps out the titles of nested sections.
    return found ? found->findChild<QLabel*>(QStringLiteral("sectionTitle"), Qt::FindDirectChildrenOnly) : nullptr;
}

void OutlineGrid::resizeEvent(QResizeEvent* event)
{
    // A scroll area receives its viewport's resizes here, so the margins also follow when a
    // vertical scroll bar takes some of the width.
    placeColumn();
    QScrollArea::resizeEvent(event);
}

void OutlineGrid::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_hasInputs)
        reportFirstScreen();
}

void OutlineGrid::reportFirstScreen()
{
    // Each document is reported once in a row: hiding and showing the grid again does not repeat
    // it. Without a host nothing is recorded, so a later show can still report.
    if (!m_host || m_reportedDocument == m_inputs.documentID)
        return;
    m_reportedDocument = m_inputs.documentID;
    m_host->firstScreenLoaded(m_inputs.documentID);
}

void OutlineGrid::scrollToSection(const QString& anchor)
{
    QWidget* target = section(anchor);
    if (!target || !m_column)
        return;
    // Widgets just built get their places only when the layout runs, which would otherwise wait
    // for the event loop; the position read next needs them now.
    m_column->layout()->activate();
    // The bar holds the value within its range, so a section near the end may stop below the top
    // of the view.
    verticalScrollBar()->setValue(target->mapTo(m_column, QPoint(0, 0)).y());
}

}  // namespace verrin
