/*
 * Draws a rounded capsule around a lock, a line edit, a place for added buttons and one button
 * that stops or reloads. setPage(), setLoading() and setPullProgress() store their values and call
 * refresh(), which works out from address, loading, pull and focus what is shown; focus changes
 * reach it through eventFilter(). The progress line runs beside this: setLoading() starts it, and
 * the end of loading or documentShown() finishes it. What the user asks for leaves as signals, so
 * the bar itself loads nothing.
 */
#include "Verrin/app/toolbar/AddressBar.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/common/Icons.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/app/toolbar/AddressDrag.h"
#include "Verrin/app/toolbar/PageDragArea.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/loading/addresses/WebAddress.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>


namespace verrin {

// The thin line that shows how far a load has come.
class ProgressLine : public QWidget {
public:
    using QWidget::QWidget;

    double value = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath line;
        line.addRoundedRect(QRectF(0, 0, width() * value, height()), height() / 2.0, height() / 2.0);
        painter.fillPath(line, palette().highlight());
    }
};

namespace {

// Where the progress line lies in the bar.
constexpr int progressInset = 22;
constexpr int progressHeight = 3;
constexpr int progressBottomGap = 1;

// The load line grows quickly to this point and then waits for the load.
constexpr double progressStart = 0.05;
constexpr double progressWaiting = 0.8;
constexpr int progressGrowMilliseconds = 3000;
constexpr int progressFinishMilliseconds = 250;

// The address field's capsule: its padding at each end, its widths (never
// narrower nor wider, and the width it asks for), its least height.
constexpr int capsulePadding = 11;
constexpr int capsuleMinimumWidth = 240;
constexpr int capsuleIdealWidth = 440;
constexpr int capsuleMaximumWidth = 620;
constexpr int capsuleMinimumHeight = 30;
// The capsule's fill: the field background, partly clear.
constexpr double capsuleFillOpacity = 0.6;
// Its border: green on a page the user may edit, a faint line otherwise.
constexpr double editableBorderOpacity = 0.8;
constexpr double editableBorderWidth = 1.5;
constexpr double plainBorderOpacity = 0.2;
constexpr double plainBorderWidth = 1;

// `icon` turned clockwise by `degrees` about its centre.
QIcon turned(const QIcon& icon, double degrees)
{
    // Without a turn the icon is returned as it is, with whatever sizes it has; a turned one holds
    // a single pixmap.
    if (degrees == 0)
        return icon;
    constexpr int side = 16;
    const QPixmap plain = icon.pixmap(side, side);
    QPixmap rotated(plain.size());
    // The ratio has to be set before painting, so that the painter works in logical units. A
    // pixmap of 32 by 32 pixels at ratio 2 then measures 16 by 16, with its centre at (8, 8).
    rotated.setDevicePixelRatio(plain.devicePixelRatio());
    rotated.fill(Qt::transparent);
    QPainter painter(&rotated);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(QPointF(), plain.deviceIndependentSize()).center();
    // The painter applies these to the drawing from the last to the first: the centre moves to the
    // origin, the turn happens there, and the centre moves back. Without the two moves the arrow
    // would turn about its top left corner.
    painter.translate(centre);
    painter.rotate(degrees);
    painter.translate(-centre);
    painter.drawPixmap(0, 0, plain);
    painter.end();
    return QIcon(rotated);
}

QIcon lockIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::gray, 1.6));
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse. It
    // ends at y = 1.5 + 4 = 5.5, where the two straight sides take over.
    painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::gray);
    // Drawn last, so the body from y = 7 covers the lower ends of the sides, which reach 7.5.
    painter.drawRoundedRect(QRectF(3, 7, 10, 8), 1.5, 1.5);
    return QIcon(pixmap);
}

}  // namespace

// The drag areas are children of the field and of the lock and lie over them outside any layout.
// Their geometry is therefore set by hand, in resizeEvent() and through the event filters
// installed here.
AddressBar::AddressBar(QWidget* parent)
    : QWidget(parent)
    , m_address(aboutHomeURL())
    , m_lock(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_button(new QToolButton(this))
    , m_accessories(new QWidget(this))
    , m_dragArea(new PageDragArea(*m_field, m_field))
    , m_lockDragArea(new PageDragArea(*m_field, m_lock))
    , m_progressLine(new ProgressLine(this))
    , m_progressAnimation(new QVariantAnimation(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(capsulePadding, 0, capsulePadding, 0);
    layout->setSpacing(6);
    setMinimumSize(capsuleMinimumWidth, capsuleMinimumHeight);
    setMaximumWidth(capsuleMaximumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_lock->setPixmap(lockIcon().pixmap(16, 16));
    m_lock->setToolTip(tr("Secure connection (HTTPS)"));
    m_lock->installEventFilter(this);
    layout->addWidget(m_lock);
    m_field->setPlaceholderText(tr("Address, or words from a page you read"));
    // The field lies plain inside the capsule, which the bar paints.
    m_field->setFrame(false);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    auto* accessories = new QHBoxLayout(m_accessories);
    accessories->setContentsMargins(0, 0, 0, 0);
    accessories->setSpacing(layout->spacing());
    layout->addWidget(m_accessories);
    m_button->setAutoRaise(true);
    layout->addWidget(m_button);

    // The page's address is dragged out from the field and from the lock;
    // a click on the field's area puts the focus into the field.
    for (PageDragArea* area : {m_dragArea, m_lockDragArea}) {
        // The lambdas read the address and title when the drag starts, so setPage() has nothing to
        // pass on to the areas.
        area->dragData = [this] { return addressMimeData(m_address, m_title); };
        area->dragImage = [this](double scale) {
            return pageDragImage(m_title, hasFileScheme(m_address), palette(), scale);
        };
    }
    m_dragArea->setCursor(Qt::IBeamCursor);
    m_dragArea->onClick = [this] { focusField(); };
    m_lockDragArea->setToolTip(m_lock->toolTip());
    m_progressLine->hide();
    // The animation only yields numbers; this copies them into the line and asks for a repaint.
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progressLine->value = value.toDouble();
        m_progressLine->update();
    });

    connect(m_field, &QLineEdit::textChanged, this, &AddressBar::cleanText);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // The text goes out before the focus does. Losing the focus then runs refresh() through
        // the event filter, which leaves the typing state.
        Q_EMIT submitted(m_field->text());
        m_field->clearFocus();
    });
    connect(m_button, &QToolButton::clicked, this, [this] {
        // One button serves both purposes, and the state at the click decides. refresh() picks its
        // icon from the same flag.
        if (m_loading)
            Q_EMIT stopRequested();
        else
            Q_EMIT reloadRequested();
    });
    // Brings icon, lock and visibility in line with the initial members before a setter has been
    // called.
    refresh();
}

void AddressBar::addAccessory(QWidget* widget)
{
    m_accessories->layout()->addWidget(widget);
}

void AddressBar::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // Only the painted border depends on this flag, so a repaint is enough and refresh() is not
    // needed.
    update();
}

QSize AddressBar::sizeHint() const
{
    return {capsuleIdealWidth, std::max(capsuleMinimumHeight, QWidget::sizeHint().height())};
}

void AddressBar::setPullProgress(double progress)
{
    if (progress == m_pullProgress)
        return;
    m_pullProgress = progress;
    // refresh() turns the share into degrees: 0.25 turns the reload arrow by 90. While a load runs
    // the stop icon is shown and the pull has no effect.
    refresh();
}

void AddressBar::setPage(const URL& address, const QString& title)
{
    // The field's text is left alone here; setText() sets it separately.
    m_address = address;
    m_title = title;
    refresh();
}

void AddressBar::setText(const QString& text)
{
    // Setting an equal text would still drop the selection and move the cursor to the end, which
    // would disturb someone typing.
    if (m_field->text() != text)
        m_field->setText(text);
}

QString AddressBar::text() const
{
    return m_field->text();
}

void AddressBar::setLoading(bool loading)
{
    // A repeated call must not go on, as it would throw a running line back to its start.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        startProgress();
    else if (m_progressLine->isVisible())
        finishProgress();
    refresh();
}

void AddressBar::documentShown()
{
    // During a load the line is left running, and setLoading(false) finishes it. Without one, a
    // page that appears still gets a short run, since finishProgress() brings up a hidden line
    // first.
    if (!m_loading)
        finishProgress();
}

void AddressBar::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
    // With everything selected, the first key typed replaces the old address.
    m_field->selectAll();
}

bool AddressBar::showsLock() const
{
    // isHidden() tells the lock's own state even before the window is shown, when isVisible()
    // would be false regardless.
    return !m_lock->isHidden();
}

bool AddressBar::showsDragLayer() const
{
    return !m_dragArea->isHidden();
}

std::optional<double> AddressBar::progress() const
{
    if (m_progressLine->isHidden())
        return std::nullopt;
    return m_progressLine->value;
}

void AddressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A bar of 440 by 30 puts the line at x = 22 and y = 30 - 1 - 3 = 26, 396 wide and 3 high. The
    // maximum keeps the width from going negative.
    m_progressLine->setGeometry(progressInset, height() - progressBottomGap - progressHeight,
        std::max(0, width() - 2 * progressInset), progressHeight);
    // An area's geometry is in its parent's coordinates, hence the field's rect() and not its
    // geometry() in the bar.
    m_dragArea->setGeometry(m_field->rect());
    m_lockDragArea->setGeometry(m_lock->rect());
}

void AddressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = m_editable ? editableBorderWidth : plainBorderWidth;
    // The border is stroked inside the capsule's edge.
    const QRectF outline = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    // A pen straddles its path, so the outline was moved in by half the border. At a height of 30
    // and a border of 1.5 it is 28.5 high, and the radius that keeps its ends round is 14.25.
    const double radius = outline.height() / 2;
    QColor fill = palette().color(QPalette::Base);
    // The opacity is multiplied into the colour's own alpha, so a base already at 0.5 ends at 0.3
    // and is not made stronger.
    fill.setAlphaF(float(fill.alphaF() * capsuleFillOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QColor line = tintColor(m_editable ? Tint::green : Tint::secondary, palette());
    line.setAlphaF(float(line.alphaF() * (m_editable ? editableBorderOpacity : plainBorderOpacity)));
    painter.setPen(QPen(line, border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, radius, radius);
}

void AddressBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The stop and reload icons follow the bar's colours.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

bool AddressBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        // hasFocus() already gives the new state when these events arrive, so refresh() can rely
        // on it.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            refresh();
        else if (event->type() == QEvent::Resize)
            m_dragArea->setGeometry(m_field->rect());
    } else if (watched == m_lock && event->type() == QEvent::Resize) {
        m_lockDragArea->setGeometry(m_lock->rect());
    }
    // The base class returns false, so the watched widgets still handle the events themselves.
    return QWidget::eventFilter(watched, event);
}

void AddressBar::cleanText(const QString& text)
{
    const QString cleaned = cleanAddressText(text, CollapseRuns::no);
    if (cleaned != text) {
        // Setting the cleaned text comes back here once more.
        m_field->setText(cleaned);
        // The inner call has already emitted the cleaned text, so emitting here would send the raw
        // one after it. This relies on cleanAddressText() leaving its own result unchanged;
        // otherwise the calls would not end.
        return;
    }
    Q_EMIT textChanged(text);
}

void AddressBar::refresh()
{
    // The start page: an empty field with its placeholder, nothing to drag or reload.
    const bool atStart = m_address == aboutHomeURL();
    // An address without a scheme counts as an empty one and shows no lock.
    m_lock->setVisible(m_address.scheme.value_or(QString()).toLower() == u"https");
    if (m_loading) {
        m_button->setIcon(themedIcon(Icon::stop, palette()));
        m_button->setToolTip(tr("Stop Loading (%1)").arg(shortcutText(Command::stop)));
        m_button->setAccessibleName(tr("Stop"));
    } else {
        // Pulling the page down to reload turns the arrow with the pull.
        m_button->setIcon(turned(themedIcon(Icon::reload, palette()), m_pullProgress * 360));
        m_button->setToolTip(tr("Reload (%1)").arg(shortcutText(Command::reload)));
        m_button->setAccessibleName(tr("Reload"));
    }
    // On the start page the button is still shown during a load, so that the load can be stopped.
    m_button->setVisible(m_loading || !atStart);
    const bool typing = m_field->hasFocus();
    // The area covers the field, so it has to go while the user types, or the mouse could not
    // reach the text. It is also away when there is no page to drag or one is still loading.
    m_dragArea->setVisible(!typing && !atStart && !m_loading);
    m_dragArea->raise();
    // The page's own buttons (following its feed) wait while it loads or an address is typed.
    m_accessories->setVisible(!typing && !m_loading);
}

void AddressBar::startProgress()
{
    // Stopped first, so that an animation still running cannot write over the new start value.
    m_progressAnimation->stop();
    m_progressLine->value = progressStart;
    m_progressLine->show();
    m_progressLine->raise();
    m_progressAnimation->setStartValue(progressStart);
    m_progressAnimation->setEndValue(progressWaiting);
    m_progressAnimation->setDuration(progressGrowMilliseconds);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Takes off the handler that an earlier finishProgress() connected, found by m_progressLine as
    // its context object. If it stayed, the line would vanish on reaching the waiting point after
    // 3 seconds, although the load goes on.
    disconnect(m_progressAnimation, &QVariantAnimation::finished, m_progressLine, nullptr);
    m_progressAnimation->start();
}

void AddressBar::finishProgress()
{
    m_progressAnimation->stop();
    // Reached hidden when documentShown() comes without a running line; it then starts at 0.05
    // like any load.
    if (m_progressLine->isHidden()) {
        m_progressLine->value = progressStart;
        m_progressLine->show();
        m_progressLine->raise();
    }
    // Goes on from the point reached, so the line does not jump: at 0.6 it covers the last 0.4 in
    // 250 milliseconds.
    m_progressAnimation->setStartValue(m_progressLine->value);
    m_progressAnimation->setEndValue(1.0);
    m_progressAnimation->setDuration(progressFinishMilliseconds);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // This method can run twice for one page, from setLoading(false) and then documentShown(). The
    // old handler is removed first, so that only one is connected at a time.
    disconnect(m_progressAnimation, &QVariantAnimation::finished, m_progressLine, nullptr);
    connect(m_progressAnimation, &QVariantAnimation::finished, m_progressLine, [this] { m_progressLine->hide(); });
    m_progressAnimation->start();
}

}  // namespace verrin
