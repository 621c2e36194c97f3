#include "Verrin/mediaviews/MiniPlayer.h"

#include "Verrin/mediaviews/PictureInPictureWindow.h"
#include "Verrin/mediaviews/VideoSurface.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace verrin {

namespace {

constexpr double panelRadius = 12;
constexpr int barHeight = 36;
constexpr int barInset = 10;
// The spring the panel settles into its corner with: its response (the
// period of the undamped motion) and its damping fraction.
constexpr double springResponse = 0.5;
constexpr double springDamping = 0.85;
constexpr int springMilliseconds = 600;
// A released motion slows down by this factor each millisecond.
constexpr double deceleration = 0.998;
// A pointer that rested this long before its release throws nothing.
constexpr qint64 restingMilliseconds = 100;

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

}  // namespace

MiniPlayer::MiniPlayer(QObject* window, QWidget& content, std::function<void(const URL&)> open,
                       VideoPlayback& playback, Settings& settings)
    : QWidget(&content)
    , m_window(window)
    , m_content(content)
    , m_open(std::move(open))
    , m_playback(playback)
    , m_settings(settings)
    , m_surface(new VideoSurface(this))
    , m_title(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* bar = new QWidget(this);
    bar->setMinimumHeight(barHeight);
    m_back = videoControlButton(bar, QStyle::SP_ArrowBack, tr("Back to the Video’s Page"));
    m_close = videoControlButton(bar, QStyle::SP_TitleBarCloseButton, tr("Close Video"));
    m_title->setParent(bar);
    QFont caption = m_title->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_title->setFont(caption);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(barInset, 0, barInset, 0);
    row->setSpacing(2);
    row->addWidget(m_title, 1);
    row->addSpacing(4);
    row->addWidget(m_back);
    row->addWidget(m_close);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_surface);
    column->addWidget(bar);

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
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(cornerKey) && !m_dragging && !isSpringing())
            place();
    });
    m_spring.setDuration(springMilliseconds);
    QEasingCurve curve;
    curve.setCustomType(miniPlayerSpring);
    m_spring.setEasingCurve(curve);
    connect(&m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { move(value.toPoint()); });
    // The spring has all but come to rest by its end: it ends exactly in place.
    connect(&m_spring, &QVariantAnimation::finished, this, &MiniPlayer::place);
    content.installEventFilter(this);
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

MiniPlayer::Corner MiniPlayer::cornerFromText(const QString& text)
{
    for (Corner corner : {Corner::topLeading, Corner::topTrailing, Corner::bottomLeading})
        if (text == cornerText(corner))
            return corner;
    return Corner::bottomTrailing;
}

MiniPlayer::Corner MiniPlayer::cornerAt(QPointF centre, QSizeF area)
{
    const bool right = centre.x() >= area.width() / 2;
    const bool low = centre.y() >= area.height() / 2;
    if (low)
        return right ? Corner::bottomTrailing : Corner::bottomLeading;
    return right ? Corner::topTrailing : Corner::topLeading;
}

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
    const double ratio = video.width() > 0 && video.height() > 0 ? double(video.width()) / video.height() : 16.0 / 9.0;
    return {panelWidth, int(std::lround(panelWidth / ratio)) + barHeight};
}

QPoint MiniPlayer::restingPlace() const
{
    const Corner at = corner();
    // Leading is the left in a left-to-right layout.
    const bool right = trailing(at) != (layoutDirection() == Qt::RightToLeft);
    const QSize size = panelSize();
    return {right ? m_content.width() - outerMargin - size.width() : outerMargin,
            bottom(at) ? m_content.height() - outerMargin - size.height() : outerMargin};
}

void MiniPlayer::place()
{
    m_surface->setFixedHeight(panelSize().height() - barHeight);
    setGeometry(QRect(restingPlace() + m_drag.toPoint(), panelSize()));
}

void MiniPlayer::refresh()
{
    const std::optional<VideoPlayback::Docked>& docked = m_playback.docked();
    const bool shown = docked && !m_playback.isInPictureInPicture(docked->player.get())
        && !(docked->window && m_window && docked->window != m_window);
    m_surface->setPlayer(shown ? docked->player : nullptr);
    if (shown) {
        m_title->setText(docked->title);
        m_back->setVisible(docked->key.page.has_value());
        place();
        raise();
    }
    setVisible(shown);
}

bool MiniPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_content && event->type() == QEvent::Resize && !isSpringing())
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
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    m_dragging = true;
    // From the events' own times, so that the throw is the pointer's.
    const double elapsed = double(std::max<qint64>(qint64(event->timestamp()) - qint64(m_lastMove), 1));
    m_velocity = (event->globalPosition() - m_lastPointer) * (1000.0 / elapsed);
    m_lastMove = event->timestamp();
    m_lastPointer = event->globalPosition();
    m_drag = translation;
    move(restingPlace() + m_drag.toPoint());
}

void MiniPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return;
    m_pressedAt.reset();
    if (!m_dragging)
        return;
    m_dragging = false;
    const bool rested = qint64(event->timestamp()) - qint64(m_lastMove) > restingMilliseconds;
    const QPointF thrown = rested ? QPointF() : restingOffset(m_velocity);
    const QPoint from = pos();
    const QSize size = panelSize();
    QPointF centre = QPointF(restingPlace()) + QPointF(size.width(), size.height()) / 2 + m_drag + thrown;
    if (layoutDirection() == Qt::RightToLeft)
        centre.setX(m_content.width() - centre.x());
    m_drag = {};
    m_settings.setValue(QLatin1String(cornerKey), cornerText(cornerAt(centre, m_content.size())));
    m_spring.setStartValue(from);
    m_spring.setEndValue(restingPlace());
    m_spring.start();
}

void MiniPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), panelRadius, panelRadius);
    painter.fillPath(shape, palette().window());
    painter.setPen(QPen(palette().mid(), 1));
    painter.drawPath(shape);
}

}  // namespace verrin
