/*
 * Floats the docked video over a window's content and lets the user drag it from corner to corner.
 * refresh follows the registry: it decides whether the panel shows, hands the player to the
 * surface and starts appear or disappear. place derives the geometry from the stored corner, the
 * area, the video's shape and the drag. The mouse handlers gather a drag, and its release stores
 * the new corner and starts m_spring towards it. While m_transition runs, the real contents are
 * hidden and paintEvent draws a picture of them instead.
 */
#include "Verrin/mediaviews/MiniPlayer.h"

#include "Verrin/mediaviews/PictureInPictureWindow.h"
#include "Verrin/mediaviews/VideoSurface.h"
#include "base/motion/DesktopMotion.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace verrin {

namespace {

constexpr double panelRadius = 12;
constexpr int barHeight = 36;
constexpr int barInset = 10;
// The spring the panel settles into its corner with: its response (the
// period of the undamped motion) and its damping fraction.
constexpr double springResponse = 0.5;
// Must stay below 1: the spring's formula divides by a root that reaches zero there.
constexpr double springDamping = 0.85;
constexpr int springMilliseconds = 600;
// A released motion slows down by this factor each millisecond.
constexpr double deceleration = 0.998;
// A pointer that rested this long before its release throws nothing.
constexpr qint64 restingMilliseconds = 100;

// Gives the position of an underdamped spring let go at rest, 0 at the start and 1 at the goal. At
// progress 1 it is about 1.003, so a move of 500 pixels ends some 1.5 pixels too far until place
// corrects it.
qreal miniPlayerSpring(qreal progress)
{
    const double t = progress * springMilliseconds / 1000.0;
    const double omega = 2 * std::numbers::pi / springResponse;
    const double damped = omega * std::sqrt(1 - springDamping * springDamping);
    const double decay = std::exp(-springDamping * omega * t);
    return 1 - decay * (std::cos(damped * t) + springDamping * omega / damped * std::sin(damped * t));
}

bool trailing(MiniPlayer::Corner corner)
{
    return corner == MiniPlayer::Corner::topTrailing || corner == MiniPlayer::Corner::bottomTrailing;
}

bool bottom(MiniPlayer::Corner corner)
{
    return corner == MiniPlayer::Corner::bottomLeading || corner == MiniPlayer::Corner::bottomTrailing;
}

// Leading is the left in a left-to-right layout.
bool onTheRight(MiniPlayer::Corner corner, Qt::LayoutDirection direction)
{
    // The two tests cancel out in a right-to-left layout: a trailing corner there gives true !=
    // true, hence the left.
    return trailing(corner) != (direction == Qt::RightToLeft);
}

}  // namespace

MiniPlayer::MiniPlayer(QObject* window, QWidget& content, std::function<void(const URL&)> open,
                       VideoPlayback& playback, Settings& settings)
    : QWidget(&content)
    , m_window(window)
    , m_content(content)
    , m_open(std::move(open))
    , m_playback(playback)
    , m_settings(settings)
    , m_panel(new QWidget(this))
    , m_surface(new VideoSurface(m_panel))
    , m_title(new QLabel(m_panel))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* bar = new QWidget(m_panel);
    bar->setMinimumHeight(barHeight);
    m_back = videoControlButton(bar, QStyle::SP_ArrowBack, tr("Back to the Video’s Page"));
    m_close = videoControlButton(bar, QStyle::SP_TitleBarCloseButton, tr("Close Video"));
    m_title->setParent(bar);
    QFont caption = m_title->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_title->setFont(caption);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    // The title is a page's alternative text, so markup in it is shown as written instead of being
    // interpreted.
    m_title->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(barInset, 0, barInset, 0);
    row->setSpacing(2);
    row->addWidget(m_title, 1);
    row->addSpacing(4);
    row->addWidget(m_back);
    row->addWidget(m_close);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_surface);
    column->addWidget(bar);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_panel);

    // The docked video is looked up at the click, as another may have docked since the button was
    // made.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_playback.docked() && m_playback.docked()->key.page)
            m_open(*m_playback.docked()->key.page);
    });
    connect(m_close, &QToolButton::clicked, this, [this] { m_playback.closeDocked(); });
    connect(m_surface, &VideoSurface::videoSizeChanged, this, &MiniPlayer::place);
    connect(m_surface, &VideoSurface::pictureInPictureRequested, this, [this] {
        if (m_playback.docked())
            PictureInPictureWindow::open(m_playback.docked()->player, m_playback, std::nullopt, m_window.data());
    });
    connect(&m_playback, &VideoPlayback::dockedChanged, this, &MiniPlayer::refresh);
    connect(&m_playback, &VideoPlayback::pictureInPictureChanged, this, &MiniPlayer::refresh);
    // The corner is shared, so a panel dragged in one window moves the others too. A drag or
    // spring under way is left alone, since place would make it jump; both end by going to the
    // stored corner.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(cornerKey) && !m_dragging && !isSpringing())
            place();
    });
    QEasingCurve curve;
    curve.setCustomType(miniPlayerSpring);
    m_spring.setDuration(springMilliseconds);
    m_spring.setEasingCurve(curve);
    m_transition.setDuration(springMilliseconds);
    m_transition.setEasingCurve(curve);
    connect(&m_transition, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_transition, &QVariantAnimation::finished, this, &MiniPlayer::transitionEnded);
    connect(&m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { move(value.toPoint()); });
    // The spring has all but come to rest by its end: it ends exactly in place.
    connect(&m_spring, &QVariantAnimation::finished, this, &MiniPlayer::place);
    content.installEventFilter(this);
    // A video may already be docked when this window's panel is made, and no signal would tell of
    // it.
    refresh();
}

MiniPlayer::~MiniPlayer() = default;

QString MiniPlayer::cornerText(Corner corner)
{
    switch (corner) {
    case Corner::topLeading:
        return QStringLiteral("topLeading");
    case Corner::topTrailing:
        return QStringLiteral("topTrailing");
    case Corner::bottomLeading:
        return QStringLiteral("bottomLeading");
    case Corner::bottomTrailing:
        break;
    }
    return QStringLiteral("bottomTrailing");
}

// Missing or unknown text gives bottomTrailing, which is thus also the corner before the user has
// chosen one.
MiniPlayer::Corner MiniPlayer::cornerFromText(const QString& text)
{
    for (Corner corner : {Corner::topLeading, Corner::topTrailing, Corner::bottomLeading})
        if (text == cornerText(corner))
            return corner;
    return Corner::bottomTrailing;
}

// A centre exactly on a dividing line counts as right or low: in an area of 1000 by 800, (500,
// 399) gives topTrailing. Right stands for trailing here, so a caller in a right-to-left layout
// mirrors x first.
MiniPlayer::Corner MiniPlayer::cornerAt(QPointF centre, QSizeF area)
{
    const bool right = centre.x() >= area.width() / 2;
    const bool low = centre.y() >= area.height() / 2;
    if (low)
        return right ? Corner::bottomTrailing : Corner::bottomLeading;
    return right ? Corner::topTrailing : Corner::topLeading;
}

// The remaining steps form a geometric series. At 1000 points a second, 1 a millisecond, the
// motion goes 0.998 / 0.002 = 499 points further.
QPointF MiniPlayer::restingOffset(QPointF velocity)
{
    // A motion slowing by `deceleration` each millisecond travels v·d/(1−d) ms further.
    return velocity / 1000.0 * deceleration / (1 - deceleration);
}

MiniPlayer::Corner MiniPlayer::corner() const
{
    return cornerFromText(m_settings.value(QLatin1String(cornerKey)).toString());
}

QSize MiniPlayer::panelSize() const
{
    const std::shared_ptr<VideoPlayer>& player = m_surface->player();
    const QSize video = player ? player->videoSize() : QSize();
    // Until the size is known the panel assumes 16:9. A video of 1920 by 1080 gives 260 / 1.78,
    // rounded to 146, plus the bar's 36: 182 high.
    const double ratio = video.width() > 0 && video.height() > 0 ? double(video.width()) / video.height() : 16.0 / 9.0;
    return {panelWidth, int(std::lround(panelWidth / ratio)) + barHeight};
}

void MiniPlayer::setArea(std::function<QWidget*()> area)
{
    m_area = std::move(area);
    areaChanged();
}

void MiniPlayer::areaChanged()
{
    // The filter moves to the new widget even while the panel is hidden; placing can wait, because
    // refresh places the panel before showing it.
    watchArea();
    if (isVisible() && !m_dragging && !isSpringing())
        place();
}

QRect MiniPlayer::area() const
{
    QWidget* widget = m_area ? m_area() : nullptr;
    // mapTo needs an ancestor of the widget, so one outside the content must be turned away before
    // the mapping below.
    if (!widget || !widget->isVisible() || !m_content.isAncestorOf(widget))
        return m_content.rect();
    return QRect(widget->mapTo(&m_content, QPoint()), widget->size()) & m_content.rect();
}

void MiniPlayer::watchArea()
{
    QWidget* widget = m_area ? m_area() : nullptr;
    if (widget == m_watchedArea)
        return;
    if (m_watchedArea)
        m_watchedArea->removeEventFilter(this);
    m_watchedArea = widget;
    // A scroll bar that comes or goes resizes the viewport.
    if (widget)
        widget->installEventFilter(this);
}

QPoint MiniPlayer::restingPlace() const
{
    const Corner at = corner();
    const bool right = onTheRight(at, layoutDirection());
    const QSize size = panelSize();
    const QRect within = area();
    // QRect's right and bottom name the last pixel inside, hence the + 1. In an area 1000 wide
    // from 0, the right-hand place is 999 + 1 - 12 - 260 = 728.
    return {right ? within.right() + 1 - outerMargin - size.width() : within.left() + outerMargin,
            bottom(at) ? within.bottom() + 1 - outerMargin - size.height() : within.top() + outerMargin};
}

void MiniPlayer::place()
{
    watchArea();
    m_surface->setFixedHeight(panelSize().height() - barHeight);
    // The drag is added so that a call during one, such as when the video's size becomes known,
    // keeps the panel under the pointer.
    setGeometry(QRect(restingPlace() + m_drag.toPoint(), panelSize()));
}

void MiniPlayer::refresh()
{
    const std::optional<VideoPlayback::Docked>& docked = m_playback.docked();
    // The windows are compared only while both exist: once the docked video's window is destroyed
    // its pointer is null, and the panel shows in every window.
    const bool shown = docked && !m_playback.isInPictureInPicture(docked->player.get())
        && !(docked->window && m_window && docked->window != m_window);
    if (!shown) {
        m_shownKey.reset();
        // Must come before the surface loses its player, as disappear takes the picture that fades
        // out. A fade already running is left to finish.
        if (isVisible() && !m_leaving)
            disappear();
        else if (!m_leaving)
            hide();
        m_surface->setPlayer(nullptr);
        return;
    }
    // Worked out before m_shownKey is overwritten. A panel still fading out counts as gone, so the
    // same video docking again fades in anew, while a mere change of title does not.
    const bool newDocking = !isVisible() || m_leaving || m_shownKey != docked->key;
    m_shownKey = docked->key;
    m_surface->setPlayer(docked->player);
    m_title->setText(docked->title);
    m_back->setVisible(docked->key.page.has_value());
    place();
    raise();
    if (newDocking)
        appear();
}

void MiniPlayer::appear()
{
    // Stopping a transition midway does not emit finished, so transitionEnded will not undo the
    // state of an interrupted disappear; it is undone here.
    m_leaving = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    show();
    m_panel->show();
    m_transition.stop();
    if (DesktopMotion::shared().reduced())
        return;
    // Layout changes otherwise wait for the event loop, and the picture would show the old
    // arrangement. The transition is already stopped, so paintEvent draws the real background into
    // the picture and not the previous one.
    layout()->activate();
    m_picture = grab();
    m_panel->hide();
    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    m_transition.start();
}

void MiniPlayer::disappear()
{
    m_transition.stop();
    if (DesktopMotion::shared().reduced()) {
        hide();
        return;
    }
    m_leaving = true;
    // Going, it takes no more clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // When an appearance is cut short the contents are still hidden, so the picture taken for it
    // serves again.
    if (m_panel->isVisible())
        m_picture = grab();
    m_panel->hide();
    m_transition.setStartValue(1.0);
    m_transition.setEndValue(0.0);
    m_transition.start();
}

void MiniPlayer::transitionEnded()
{
    m_picture = {};
    if (std::exchange(m_leaving, false)) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        hide();
    }
    // Shown again even after hiding the whole, so that the contents are there when the panel next
    // comes up.
    m_panel->show();
}

bool MiniPlayer::eventFilter(QObject* watched, QEvent* event)
{
    const bool areaResized = watched == &m_content || watched == m_watchedArea;
    // A resize during a drag needs no step here, because the next move starts from the new resting
    // place; after a spring, place runs anyway.
    if (areaResized && event->type() == QEvent::Resize && !m_dragging && !isSpringing())
        place();
    return false;
}

void MiniPlayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_spring.stop();
    m_pressedAt = event->globalPosition();
    m_lastPointer = event->globalPosition();
    m_velocity = {};
    m_lastMove = event->timestamp();
}

void MiniPlayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt)
        return;
    const QPointF translation = event->globalPosition() - *m_pressedAt;
    // The threshold counts only until the drag begins: a move of (2, 3) is 3.6 long and ignored,
    // (3, 3) is 4.2 and starts it, and coming back closer does not end it.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    m_dragging = true;
    // From the events' own times, so that the throw is the pointer's.
    const double elapsed = double(std::max<qint64>(qint64(event->timestamp()) - qint64(m_lastMove), 1));
    // In points a second, from the last two positions taken: 8 points in 16 ms give 500. The lower
    // bound of 1 ms keeps events with equal times from dividing by zero.
    m_velocity = (event->globalPosition() - m_lastPointer) * (1000.0 / elapsed);
    m_lastMove = event->timestamp();
    m_lastPointer = event->globalPosition();
    m_drag = translation;
    // Counted from the resting place with the whole translation, so rounding does not add up over
    // many moves.
    move(restingPlace() + m_drag.toPoint());
}

void MiniPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return;
    m_pressedAt.reset();
    // A press that never became a drag leaves the corner as it is.
    if (!m_dragging)
        return;
    m_dragging = false;
    const bool rested = qint64(event->timestamp()) - qint64(m_lastMove) > restingMilliseconds;
    const QPointF thrown = rested ? QPointF() : restingOffset(m_velocity);
    // Read before the corner is stored, since that may run place through Settings::changed and
    // move the panel ahead of the spring.
    const QPoint from = pos();
    const QSize size = panelSize();
    const QRect within = area();
    // The centre is measured within the area. In one of 1000 by 800, a panel of 260 by 182 at the
    // bottom right has its centre at (858, 697); a drag of (-200, -100) and a throw of -200 across
    // bring it to (458, 597), so it goes to the bottom left.
    QPointF centre = QPointF(restingPlace() - within.topLeft()) + QPointF(size.width(), size.height()) / 2 + m_drag
        + thrown;
    if (layoutDirection() == Qt::RightToLeft)
        centre.setX(within.width() - centre.x());
    m_drag = {};
    m_settings.setValue(QLatin1String(cornerKey), cornerText(cornerAt(centre, within.size())));
    m_spring.setStartValue(from);
    // Valid only after the corner is stored, because restingPlace reads it back from the settings.
    m_spring.setEndValue(restingPlace());
    // With no duration the spring ends as soon as it starts, and its finished signal puts the
    // panel in place.
    m_spring.setDuration(DesktopMotion::shared().reduced() ? 0 : springMilliseconds);
    m_spring.start();
}

void MiniPlayer::paintTransition(QPainter& painter) const
{
    // The spring overshoots a little: the panel grows no larger than itself.
    const double progress = std::clamp(m_transition.currentValue().toDouble(), 0.0, 1.0);
    // Runs from 0.8 to 1: halfway the panel is drawn at 0.9 of its size.
    const double scale = transitionScale + (1 - transitionScale) * progress;
    // Anchored at the panel's corner, which stays where it is.
    const Corner at = corner();
    const QPointF anchor(onTheRight(at, layoutDirection()) ? width() : 0, bottom(at) ? height() : 0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(progress);
    painter.translate(anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);
    // The source is the picture's full pixel rectangle, so a picture taken at a higher device
    // pixel ratio still fills the widget exactly.
    painter.drawPixmap(QRectF(rect()), m_picture, QRectF(m_picture.rect()));
}

void MiniPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_picture.isNull() && isTransitioning()) {
        paintTransition(painter);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inwards, so that the border, one wide and centred on the path, is not cut off
    // at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), panelRadius, panelRadius);
    painter.fillPath(shape, palette().window());
    painter.setPen(QPen(palette().mid(), 1));
    painter.drawPath(shape);
}

}  // namespace verrin
