/*
 * Builds the strip's widgets and keeps them in step with the model and the audio player. Change
 * signals go to scheduleRefresh, which gathers them into one queued refresh; that computes new
 * content and control state and compares them with what is shown. showControl then fills the slot
 * at the right end, and showContent replaces title and byline and ends in arrangeEnclosing, which
 * picks the widest form of the enclosing pages that fits. A resize runs arrangeEnclosing alone, on
 * the content already stored.
 */
#include "Verrin/app/site/PathBar.h"

#include "Verrin/app/audio/AudioBar.h"
#include "Verrin/app/audio/PageAudio.h"
#include "Verrin/app/common/ElidedButton.h"
#include "Verrin/app/common/ElidedLabel.h"
#include "Verrin/app/common/PropertyChanges.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/app/site/SequenceControls.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/loading/addresses/AddressDisplay.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace verrin {

namespace {

constexpr int sidePadding = 10;
constexpr int itemSpacing = 2;
constexpr int symbolSize = 14;
// The callout font: a little smaller than the window's.
constexpr double calloutScale = 0.92;
// Room the title keeps when the enclosing pages are laid out.
constexpr int titleReserve = 120;
constexpr int titlePadding = 6;

// One enclosing page: its symbol and label on a capsule that shows while
// the pointer is over it.
class PathButton : public QAbstractButton {
public:
    PathButton(const QString& label, std::optional<Icon> icon, QWidget* parent) : QAbstractButton(parent)
    {
        setText(label);
        if (icon)
            setIcon(themedIcon(*icon, parent->palette()));
        setIconSize(QSize(symbolSize, symbolSize));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt send the hover events that event() turns into repaints; without it the capsule
        // would not follow the pointer.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(label);
    }

    // Must add up the same parts that paintEvent draws, as arrangeEnclosing measures rows by it. A
    // label 50 wide with an icon takes 14 + 4 + 50 + 2 * 6 = 80.
    QSize sizeHint() const override
    {
        const int iconWidth = icon().isNull() ? 0 : symbolSize + contentSpacing;
        return {iconWidth + fontMetrics().horizontalAdvance(text()) + 2 * horizontalPadding,
            fontMetrics().height() + 2 * verticalPadding};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovered = underMouse();
        if (hovered) {
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(0.1f);
            QPainterPath capsule;
            // A radius of half the height makes the ends full half circles.
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            painter.fillPath(capsule, fill);
        }
        int x = horizontalPadding;
        if (!icon().isNull()) {
            icon().paint(&painter, QRect(x, (height() - symbolSize) / 2, symbolSize, symbolSize));
            // With an icon the label starts at 6 + 14 + 4 = 24, without one at 6.
            x += symbolSize + contentSpacing;
        }
        painter.setPen(palette().color(hovered ? QPalette::WindowText : QPalette::PlaceholderText));
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

    bool event(QEvent* event) override
    {
        // The look depends on underMouse(), so both entering and leaving need a repaint. The event
        // still goes on to the base class.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }

private:
    static constexpr int horizontalPadding = 6;
    static constexpr int verticalPadding = 3;
    static constexpr int contentSpacing = 4;
};

QLabel* separator(QWidget* parent)
{
    auto* label = new QLabel(u"\u203A"_qs, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QHBoxLayout* row(QWidget* widget, int spacing)
{
    // Passing the widget to the constructor installs the layout on it, and the widget then owns
    // it.
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

PathBar::PathBar(BrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_player(AudioPlayer::shared())
    , m_pageAudio(new PageAudio(model, m_player, this))
    , m_audioBar(new AudioBar(model, AudioBar::Style::bar, m_player, this))
    , m_slot(new QWidget(this))
{
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * calloutScale);
    setFont(callout);
    setFixedHeight(barHeight);
    m_row = row(this, itemSpacing);
    // The bottom pixel is kept free for the line that paintEvent draws.
    m_row->setContentsMargins(sidePadding, 0, sidePadding, 1);
    m_row->addWidget(m_pageAudio);
    // The stretch pushes the audio bar and the slot to the right end. Enclosing pages, title and
    // byline are inserted later, ahead of the page's audio control.
    m_row->addStretch(1);
    m_row->addWidget(m_audioBar);
    m_slot->setFixedWidth(controlWidth);
    row(m_slot, 0);
    m_row->addWidget(m_slot);
    // Any property of the model may change what the bar shows; a load
    // changes many at once, so they are shown together once it is done.
    connectEveryPropertyChange(model, *this, "scheduleRefresh()");
    connect(&m_player, &AudioPlayer::episodeChanged, this, &PathBar::scheduleRefresh);
    refresh();
}

void PathBar::scheduleRefresh()
{
    // The first call sets the flag and queues a refresh; further calls return at once until that
    // refresh has cleared it.
    if (std::exchange(m_refreshScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &PathBar::refresh, Qt::QueuedConnection);
}

void PathBar::refresh()
{
    // Cleared before any work, so a change signalled during the refresh queues another one.
    m_refreshScheduled = false;
    // The model may be gone by the time a queued refresh runs.
    if (!m_model)
        return;
    PathBarContent content = pathBarContent(*m_model);
    ControlState control;
    control.kind = content.control;
    control.name = content.sequenceName;
    // The trail and the flags below are filled in only for the control that uses them. A change in
    // the trail thus does not rebuild a sequence control, which would close its popup.
    if (control.kind == PathBarContent::Control::trail)
        control.trail = m_model->trail();
    if (control.kind == PathBarContent::Control::sequence) {
        control.canGoPrevious = m_model->canGoPreviousInTrail();
        control.canGoNext = m_model->canGoNextInTrail();
        control.hasPlace = m_model->tocPlace().has_value();
    }
    const bool audio = m_player.episode().has_value();
    setVisible(content.shown || audio);
    m_pageAudio->setOffered(content.shown);
    // The control is settled before the content, because showContent ends in arrangeEnclosing,
    // which subtracts the control's width when there is one.
    if (control != m_controlState || !m_control)
        showControl(control);
    // While an episode is loaded the slot keeps its place even when it holds no control.
    m_slot->setVisible(m_control || audio);
    if (content != m_content || !m_title) {
        m_content = std::move(content);
        showContent();
    }
}

void PathBar::showControl(const ControlState& state)
{
    m_controlState = state;
    delete m_control;
    m_control = nullptr;
    switch (state.kind) {
    case PathBarContent::Control::none:
        break;
    case PathBarContent::Control::sequence:
        m_control = new SequenceControl(state.name, *m_model, m_slot);
        break;
    case PathBarContent::Control::trail:
        // The trail is present here: refresh copies it for this kind, and pathBarContent picks the
        // kind only when the model has a trail.
        m_control = new TrailControl(*state.trail, *m_model, m_slot);
        break;
    }
    if (m_control)
        m_slot->layout()->addWidget(m_control);
}

void PathBar::showContent()
{
    delete m_title;
    delete m_byline;
    m_title = nullptr;
    m_byline = nullptr;
    if (!m_content.shown)
        return;
    // The click handlers below hold this guarded pointer by value, so a click after the model is
    // gone does nothing.
    QPointer<BrowserModel> model = m_model;
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    if (m_content.titleLink) {
        auto* button = new ElidedButton(m_content.title, this, Qt::ElideMiddle);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_qs);
        button->setToolTip(displayURL(*m_content.titleLink));
        auto* menu = new QMenu(button);
        // The handler gets its own copy, because m_content is overwritten by later refreshes.
        const URL link = *m_content.titleLink;
        menu->addAction(themedIcon(Icon::link, palette()), titleLinkText(link), this, [model, link] {
            if (model)
                model->openLink(link);
        });
        button->setMenu(menu);
        m_title = button;
    } else {
        auto* label = new ElidedLabel(this, Qt::ElideMiddle);
        label->setText(m_content.title);
        label->setContentsMargins(titlePadding, 0, titlePadding, 0);
        m_title = label;
    }
    m_title->setFont(medium);
    // The previous row of enclosing pages, if there is one, is still at index 0 and is replaced
    // further down, so the title goes after it.
    m_row->insertWidget(m_enclosing ? 1 : 0, m_title, 0);

    if (m_content.author || m_content.date) {
        m_byline = new QWidget(this);
        QHBoxLayout* parts = row(m_byline, 4);
        if (m_content.author && m_content.authorURL) {
            auto* author = new ElidedButton(*m_content.author, m_byline);
            author->setToolTip(displayURL(*m_content.authorURL));
            author->setCursor(Qt::PointingHandCursor);
            applyTint(*author, Tint::secondary);
            const URL address = *m_content.authorURL;
            connect(author, &QToolButton::clicked, this, [model, address] {
                if (model)
                    model->open(address, std::nullopt, BrowserModel::Arrival::link);
            });
            parts->addWidget(author);
        } else if (m_content.author) {
            auto* author = new ElidedLabel(m_byline, Qt::ElideRight);
            author->setText(*m_content.author);
            author->setForegroundRole(QPalette::PlaceholderText);
            parts->addWidget(author);
        }
        if (m_content.date) {
            auto* date = new ElidedLabel(m_byline, Qt::ElideRight);
            // The dot separates the date from the author and is left out when the date stands
            // alone.
            date->setText(m_content.author ? u"\u00B7 "_qs + *m_content.date : *m_content.date);
            date->setToolTip(m_content.dateHelp);
            date->setForegroundRole(QPalette::PlaceholderText);
            parts->addWidget(date);
        }
        m_row->insertWidget(m_row->indexOf(m_title) + 1, m_byline, 0);
    }
    // The old row's buttons lead to the former page's enclosing pages. With the row and its fold
    // forgotten, arrangeEnclosing cannot take it for the current one and builds a new row.
    m_folded.reset();
    delete m_enclosing;
    m_enclosing = nullptr;
    arrangeEnclosing();
}

// Builds one candidate row without placing it in the bar's layout. `folded` is a half-open range
// of indexes: for five pages and (1, 4) the row is page 0, a menu of pages 1 to 3, and page 4.
QWidget* PathBar::enclosingForm(const std::optional<std::pair<int, int>>& folded)
{
    auto* form = new QWidget(this);
    QHBoxLayout* layout = row(form, itemSpacing);
    QPointer<BrowserModel> model = m_model;
    const QList<URL>& pages = m_content.enclosing;
    const auto open = [model](const URL& page) {
        if (model)
            model->open(page, std::nullopt, BrowserModel::Arrival::chosen);
    };
    for (int index = 0; index < int(pages.size()); ++index) {
        const bool inFold = folded && index >= folded->first && index < folded->second;
        // The whole fold is drawn at its first index, so its other indexes add nothing.
        if (inFold && index != folded->first)
            continue;
        if (inFold) {
            auto* menuButton = new QToolButton(form);
            menuButton->setAutoRaise(true);
            menuButton->setText(u"\u2026"_qs);
            menuButton->setAccessibleName(tr("Enclosing Pages"));
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_qs);
            auto* menu = new QMenu(menuButton);
            for (int folding = folded->first; folding < folded->second; ++folding) {
                const URL page = pages[folding];
                menu->addAction(themedIcon(Icon::folder, palette()), pathLabel(page), this, [open, page] { open(page); });
            }
            menuButton->setMenu(menu);
            layout->addWidget(menuButton);
        } else {
            auto* button = new PathButton(pathLabel(pages[index]),
                index == 0 ? std::optional<Icon>(m_content.rootIcon) : std::nullopt, form);
            button->setToolTip(displayURL(pages[index]));
            const URL page = pages[index];
            connect(button, &QAbstractButton::clicked, this, [open, page] { open(page); });
            layout->addWidget(button);
        }
        // The last item gets a separator too, as the title follows it.
        layout->addWidget(separator(form));
    }
    return form;
}

void PathBar::arrangeEnclosing()
{
    if (!m_content.shown || m_content.enclosing.isEmpty()) {
        delete m_enclosing;
        m_enclosing = nullptr;
        return;
    }
    // What remains for the row once the other items have their room. A bar 800 wide with a
    // control, a title asking for 300 and a byline of 150 leaves 800 - 20 - 6 - 182 - 120 - 150 =
    // 322, before any audio widgets.
    int available = width() - 2 * sidePadding - 3 * itemSpacing;
    if (m_control)
        available -= controlWidth + itemSpacing;
    // The title can be elided, so a long one counts as the reserve only, and a short one as its
    // own width.
    if (m_title)
        available -= std::min(m_title->sizeHint().width(), titleReserve);
    if (m_byline)
        available -= m_byline->sizeHint().width();
    // isVisibleTo also holds while the bar itself is still hidden, so a row arranged before the
    // first showing counts this control.
    if (m_pageAudio->isVisibleTo(this))
        available -= m_pageAudio->sizeHint().width();
    // Without a control the slot still takes its width beside the audio bar; with one, that width
    // is already subtracted.
    if (m_audioBar->isVisibleTo(this))
        available -= m_audioBar->sizeHint().width() + (m_control ? 0 : controlWidth);
    const auto forms = pathForms(int(m_content.enclosing.size()));
    std::optional<std::pair<int, int>> chosen = forms.back();
    QWidget* form = nullptr;
    for (const auto& folded : forms) {
        // Comparing folds spares rebuilding the row on each resize. If the shown row has become
        // too wide, the search goes on to the narrower forms.
        if (m_enclosing && folded == m_folded) {
            // Already shown: only its width is asked.
            if (m_enclosing->sizeHint().width() <= available || folded == forms.back())
                return;
            continue;
        }
        QWidget* candidate = enclosingForm(folded);
        // The last form is the narrowest and is taken even when it does not fit, so the loop ends
        // with a row in every case.
        if (candidate->sizeHint().width() <= available || folded == forms.back()) {
            form = candidate;
            chosen = folded;
            break;
        }
        // A rejected candidate is already a child of the bar and would stay there if not deleted.
        delete candidate;
    }
    delete m_enclosing;
    m_enclosing = form;
    m_folded = chosen;
    m_row->insertWidget(0, m_enclosing, 0);
}

void PathBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeEnclosing();
}

void PathBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace verrin
