/*
 * Shows a report about the model's page as sections of labelled rows, or a short message when
 * there is none. Signals of the model only schedule a refresh, which later runs from the event
 * loop, fetches a new report and rebuilds the content if the report differs from the one shown.
 * The main sections sit side by side or stacked, decided again after a rebuild or a resize of the
 * scroll area's viewport. Long values are cut for display only; shownSections() reads the whole
 * ones back from the built widgets.
 */
#include "Verrin/app/window/DevToolsPanel.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/common/Icons.h"
#include "Verrin/app/common/PlainLabel.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/browser/BrowserModel.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace verrin {
namespace {

// Room around the title bar's row, across and down.
constexpr int titlePaddingX = 14;
constexpr int titlePaddingY = 7;
// Room around the sections, and between them side by side or stacked.
constexpr int contentPadding = 14;
constexpr int sideBySideGap = 28;
constexpr int stackedGap = 20;
// Each section is at least this wide.
constexpr int sectionMinimumWidth = 220;
// Between a section's title and its rows; between a row's label and value,
// and between rows.
constexpr int sectionSpacing = 6;
constexpr int columnGap = 10;
constexpr int rowGap = 4;
// A value asks for no more width than this, so that a long header does not
// push the sections apart; past it the value takes two lines, cut in the middle.
constexpr int valueWidthLimit = 240;
constexpr int maxValueLines = 2;
// The smaller fonts of section titles and rows: this much of the panel's font size.
constexpr double titleScale = 0.92;
constexpr double rowScale = 0.92;

QString text(const char* source)
{
    return QCoreApplication::translate("DevTools", source);
}

QFont scaledFont(QFont font, double scale)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// A row's value: selectable, on at most two lines, cut in the middle where
// it does not fit, with the whole value as its tooltip.
class ValueLabel : public QLabel {
public:
    ValueLabel(const QString& value, const QFont& font, QWidget* parent) : QLabel(parent), m_value(value)
    {
        setFont(font);
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setToolTip(value);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A first cut for the widest hinted width; resizeEvent() cuts again for the width the
        // layout really gives.
        setText(fitted(valueWidthLimit));
    }

    const QString& value() const { return m_value; }

    // Both hints measure the full value, not the shown text, so resizeEvent() can replace the text
    // without changing the hint and setting off another layout round. A value 600 pixels wide asks
    // for 240 and two lines, a short one for its own width and one line.
    QSize sizeHint() const override { return {std::min(fullWidth(), valueWidthLimit), lines() * lineHeight()}; }
    // A narrow panel may squeeze a long value down to 110 pixels, half of 220; a value shorter
    // than that keeps its full width.
    QSize minimumSizeHint() const override { return {std::min(fullWidth(), sectionMinimumWidth / 2), sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fitted(contentsRect().width()));
    }

private:
    int fullWidth() const { return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_value))) + 1; }
    // Measured against the fixed limit, not the current width, so the height stays the same while
    // the label is resized.
    int lines() const { return fullWidth() > valueWidthLimit ? maxValueLines : 1; }
    int lineHeight() const { return fontMetrics().lineSpacing(); }

    // The value cut to `width` on each of its lines.
    QString fitted(int width) const
    {
        const QFontMetrics metrics = fontMetrics();
        if (width <= 0 || metrics.horizontalAdvance(m_value) <= width)
            return m_value;
        const int lineCount = lines();
        // Both lines share one cut. At a width of 240 and an average character of 7, a value 600
        // wide is first cut to 2 * 240 - 7 = 473 pixels. The spare character makes up for a first
        // line that ends short of its edge: if it ends at 236, 237 remain for the second.
        const QString cut = metrics.elidedText(m_value, Qt::ElideMiddle, lineCount * width - metrics.averageCharWidth());
        if (lineCount == 1)
            return cut;
        int split = 0;
        while (split < cut.size() && metrics.horizontalAdvance(cut.left(split + 1)) <= width)
            ++split;
        // The first line takes as many characters as fit; the rest is cut once more in case it is
        // still too wide for the second line.
        return cut.left(split) + u'\n' + metrics.elidedText(cut.mid(split), Qt::ElideMiddle, width);
    }

    QString m_value;
};

QWidget* sectionWidget(const DevToolsSection& section, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    // The object name carries the title to shownSections(), which takes only named children for
    // sections.
    widget->setObjectName(section.title);
    widget->setMinimumWidth(sectionMinimumWidth);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    QLabel* title = plainLabel(section.title, Tint::secondary, widget);
    QFont titleFont = scaledFont(widget->font(), titleScale);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(columnGap);
    grid->setVerticalSpacing(rowGap);
    const QFont rowFont = scaledFont(widget->font(), rowScale);
    // Values use the fixed-width font but at the size of the row labels, so that both columns
    // match.
    QFont valueFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    valueFont.setPointSizeF(rowFont.pointSizeF());
    for (int row = 0; row < section.rows.size(); ++row) {
        QLabel* label = plainLabel(section.rows[row].label, Tint::secondary, widget);
        label->setFont(rowFont);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(new ValueLabel(section.rows[row].value, valueFont, widget), row, 1, Qt::AlignTop);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch();
    return widget;
}

DevToolsSection shownSection(const QWidget& widget)
{
    DevToolsSection section{widget.objectName(), {}};
    const auto* grid = widget.findChild<QGridLayout*>();
    for (int row = 0; grid && row < grid->rowCount(); ++row) {
        const auto* label = qobject_cast<const QLabel*>(grid->itemAtPosition(row, 0)->widget());
        // ValueLabel has no Q_OBJECT macro, so qobject_cast cannot be used for it; its value()
        // gives the text before any cutting.
        const auto* value = dynamic_cast<const ValueLabel*>(grid->itemAtPosition(row, 1)->widget());
        section.rows.append({label->text(), value->value()});
    }
    return section;
}

}  // namespace

DevToolsPanel::DevToolsPanel(BrowserModel& model, bool hasTitleBar, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_noPage(new QLabel(text("No page loaded"), this))
    , m_scroll(new QScrollArea(this))
{
    setMinimumHeight(minimumPanelHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (hasTitleBar)
        column->addWidget(makeTitleBar());
    m_noPage->setAlignment(Qt::AlignCenter);
    applyTint(*m_noPage, Tint::secondary);
    column->addWidget(m_noPage, 1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Base);
    column->addWidget(m_scroll, 1);
    // The sections sit side by side or stacked by the width they are shown in.
    m_scroll->viewport()->installEventFilter(this);
    for (const auto changed : {&BrowserModel::pageChanged, &BrowserModel::urlChanged, &BrowserModel::documentChanged,
             &BrowserModel::parseTimeChanged, &BrowserModel::loadTimeChanged, &BrowserModel::accessChanged})
        connect(&m_model, changed, this, &DevToolsPanel::scheduleRefresh);
    refresh();
}

QWidget* DevToolsPanel::makeTitleBar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(u"titleBar"_qs);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(titlePaddingX, titlePaddingY, titlePaddingX, titlePaddingY);
    auto* icon = new QLabel(bar);
    const int iconSize = fontMetrics().height();
    icon->setPixmap(themedIcon(Icon::developerTools, palette()).pixmap(iconSize, iconSize));
    row->addWidget(icon);
    auto* title = new QLabel(text("Developer Tools"), bar);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    row->addWidget(title);
    row->addStretch();
    m_close = new QToolButton(bar);
    m_close->setObjectName(u"close"_qs);
    m_close->setAutoRaise(true);
    m_close->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_close->setText(text("Close"));
    m_close->setIcon(QIcon::fromTheme(u"window-close"_qs, style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    m_close->setToolTip(text("Hide Developer Tools (%1)").arg(shortcutText(Command::toggleDevTools)));
    // The panel does not hide itself; it tells the model, which its owner follows.
    connect(m_close, &QToolButton::clicked, this, [this] { m_model.setShowsDevTools(false); });
    row->addWidget(m_close);
    // The divider along the bar's bottom edge.
    auto* framed = new QWidget(this);
    auto* stack = new QVBoxLayout(framed);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(bar);
    auto* divider = new QFrame(framed);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);
    return framed;
}

void DevToolsPanel::scheduleRefresh()
{
    // The exchange returns the old flag: the first signal sets it and queues a refresh, later ones
    // find it set and leave. A load that emits three of the connected signals in a row thus costs
    // one refresh. The queued call is bound to this panel, so Qt drops it if the panel is
    // destroyed first.
    if (std::exchange(m_refreshScheduled, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the refresh, so that a change arriving during it queues another.
        m_refreshScheduled = false;
        refresh();
    }, Qt::QueuedConnection);
}

void DevToolsPanel::refresh()
{
    std::optional<DevToolsReport> report = devToolsReport(m_model);
    // An equal report keeps the built widgets, and with them the scroll position and any text
    // selection. The second half also requires that content exists exactly when a report does.
    const bool unchanged = report == m_report && (m_content != nullptr) == report.has_value();
    m_report = std::move(report);
    // Set before the early return, so that the right one of the two shows even on a first call
    // without a report.
    m_noPage->setVisible(!m_report);
    m_scroll->setVisible(m_report.has_value());
    if (unchanged)
        return;
    // takeWidget() hands the content to the caller, who has to delete it. The section layout is
    // destroyed with it, so both pointers are cleared.
    delete m_scroll->takeWidget();
    m_content = nullptr;
    m_sections = nullptr;
    if (!m_report)
        return;
    m_content = new QWidget;
    m_content->setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_sections = new QBoxLayout(QBoxLayout::LeftToRight);
    m_sections->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    for (const DevToolsSection* section : {&m_report->response, &m_report->request, &m_report->page})
        m_sections->addWidget(sectionWidget(*section, m_content), 0, Qt::AlignLeft | Qt::AlignTop);
    m_sections->addStretch();
    column->addLayout(m_sections);
    if (!m_report->responseHeaders.rows.isEmpty()) {
        auto* headers = new QHBoxLayout;
        // No top margin: the 14 pixels under the sections already separate the two.
        headers->setContentsMargins(contentPadding, 0, contentPadding, contentPadding);
        headers->addWidget(sectionWidget(m_report->responseHeaders, m_content), 1, Qt::AlignLeft | Qt::AlignTop);
        column->addLayout(headers);
    }
    column->addStretch();
    m_scroll->setWidget(m_content);
    arrangeSections();
}

void DevToolsPanel::arrangeSections()
{
    if (!m_sections)
        return;
    // Three sections have two gaps between them: hinted widths of 300 each need 2 * 14 + 2 * 28 +
    // 900 = 984 pixels, so a viewport of 984 puts them side by side and one of 983 stacks them.
    // The stretch at the end is an item without a widget and is passed over. Only direction and
    // spacing change; the section widgets stay.
    int needed = 2 * contentPadding + 2 * sideBySideGap;
    for (int index = 0; index < m_sections->count(); ++index)
        if (QWidget* section = m_sections->itemAt(index)->widget())
            needed += section->sizeHint().width();
    const bool sideBySide = needed <= m_scroll->viewport()->width();
    m_sections->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_sections->setSpacing(sideBySide ? sideBySideGap : stackedGap);
}

bool DevToolsPanel::showsSectionsSideBySide() const
{
    return m_sections && m_sections->direction() == QBoxLayout::LeftToRight;
}

QList<DevToolsSection> DevToolsPanel::shownSections() const
{
    QList<DevToolsSection> sections;
    if (!m_content)
        return sections;
    for (const QWidget* child : m_content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->objectName().isEmpty())
            sections.append(shownSection(*child));
    return sections;
}

bool DevToolsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only watched: passing on the base class's result lets the viewport handle the
    // event too.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        arrangeSections();
    return QWidget::eventFilter(watched, event);
}

}  // namespace verrin
