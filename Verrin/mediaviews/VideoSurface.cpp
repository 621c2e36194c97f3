/*
 * Draws a video player's current frame with a bar of controls along the bottom, and turns clicks
 * into calls on the player. The player drives the display: a new frame causes a repaint, and a
 * changed state also runs updateControls(), which reads everything afresh from the player. Being
 * shown, being hidden and changing player all go through watch(), which pairs each watch with one
 * unwatch. Picture in picture and full screen are only signalled, for the owner to carry out.
 */
#include "Verrin/mediaviews/VideoSurface.h"

#include "Verrin/media/AudioTimes.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace verrin {

QToolButton* videoControlButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(name);
    button->setAccessibleName(name);
    // Clicking a control leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

namespace {

QString timeText(double position, double duration)
{
    return playTime(position) + QStringLiteral(" / ") + playTime(duration);
}

// The width `text` takes with each of its digits as wide as the widest
// digit: any time written with as many digits fits in it.
int widenedWidth(const QFontMetrics& metrics, QString text)
{
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    // If 4 is the widest digit, 1:07 is measured as 4:44; colons, spaces and the slash keep their
    // own widths.
    for (QChar& character : text) {
        if (character.isDigit())
            character = widest;
    }
    return metrics.horizontalAdvance(text);
}

}  // namespace

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent)
{
    // Qt no longer erases the background, so paintEvent() must cover the whole widget, as its
    // black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* bar = new QWidget(this);
    // Lets the picture show through behind the controls.
    bar->setAutoFillBackground(false);
    m_play = videoControlButton(bar, QStyle::SP_MediaPlay, tr("Play"));
    m_seek = new QSlider(Qt::Horizontal, bar);
    m_seek->setAccessibleName(tr("Position"));
    m_seek->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel(bar);
    m_time->setStyleSheet(QStringLiteral("color: white"));
    m_mute = videoControlButton(bar, QStyle::SP_MediaVolume, tr("Mute"));
    m_pictureInPicture = videoControlButton(bar, QStyle::SP_TitleBarNormalButton, tr("Picture in Picture"));
    m_fullScreen = videoControlButton(bar, QStyle::SP_TitleBarMaxButton, tr("Full Screen"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 2);
    row->setSpacing(2);
    row->addWidget(m_play);
    row->addWidget(m_seek, 1);
    row->addWidget(m_time);
    row->addWidget(m_mute);
    row->addWidget(m_pictureInPicture);
    row->addWidget(m_fullScreen);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(bar);

    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->togglePlayPause();
    });
    connect(m_mute, &QToolButton::clicked, this, [this] {
        // Toggles from the player's own state and not from the icon, which updateControls()
        // changes afterwards.
        if (m_player)
            m_player->setMuted(!m_player->isMuted());
    });
    // sliderMoved comes only from the user's dragging, so the setValue() in updateControls() does
    // not turn into a seek. The slider counts milliseconds and the player seconds: 12500 seeks to
    // 12.5.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int milliseconds) {
        if (m_player)
            m_player->seek(milliseconds / 1000.0);
    });
    // released is used because clicked is not emitted when the pointer slides off the button
    // before letting go.
    for (QToolButton* button : {m_play, m_mute, m_pictureInPicture, m_fullScreen})
        connect(button, &QToolButton::released, this, &VideoSurface::controlReleased);
    connect(m_seek, &QSlider::sliderReleased, this, &VideoSurface::controlReleased);
    connect(m_pictureInPicture, &QToolButton::clicked, this, &VideoSurface::pictureInPictureRequested);
    connect(m_fullScreen, &QToolButton::clicked, this, &VideoSurface::fullScreenRequested);
    // Without a player this shows a zero time and disables the controls, until setPlayer() runs it
    // again.
    updateControls();
}

VideoSurface::~VideoSurface()
{
    // The player is shared and may outlive the surface, so it must not stay watched on its behalf.
    watch(false);
}

void VideoSurface::setPlayer(std::shared_ptr<VideoPlayer> player)
{
    if (player == m_player)
        return;
    // Has to come before m_player changes, as watch() acts on the current player; otherwise the
    // old one would never be unwatched.
    watch(false);
    // Drops every connection from the old player to this surface, including the lambda, which has
    // the surface as its context.
    if (m_player)
        disconnect(m_player.get(), nullptr, this, nullptr);
    m_player = std::move(player);
    if (m_player) {
        connect(m_player.get(), &VideoPlayer::frameChanged, this, qOverload<>(&QWidget::update));
        connect(m_player.get(), &VideoPlayer::videoSizeChanged, this, &VideoSurface::videoSizeChanged);
        connect(m_player.get(), &VideoPlayer::stateChanged, this, [this] {
            updateControls();
            update();
        });
    }
    // A hidden surface does not watch yet; showEvent() makes up for it.
    watch(isVisible());
    updateControls();
    update();
}

void VideoSurface::setPoster(const QImage& poster)
{
    m_poster = poster;
    update();
}

bool VideoSurface::showsPoster() const
{
    // A video paused after some progress keeps its frame; the poster is for one that is neither
    // playing nor has any progress.
    return !m_poster.isNull() && !(m_player && (m_player->isPlaying() || m_player->hasProgress()));
}

bool VideoSurface::controlHeld() const
{
    const std::initializer_list<const QToolButton*> buttons = {m_play, m_mute, m_pictureInPicture, m_fullScreen};
    return m_seek->isSliderDown()
        || std::any_of(buttons.begin(), buttons.end(), [](const QToolButton* button) { return button->isDown(); });
}

void VideoSurface::setPictureInPictureOffered(bool offered)
{
    m_pictureInPicture->setVisible(offered);
}

void VideoSurface::watch(bool watching)
{
    // Without a player m_watching stays false even while the surface is shown, so a player set
    // later is still watched. Repeated calls with the same value reach the player once.
    if (!m_player || watching == m_watching)
        return;
    m_watching = watching;
    if (watching)
        m_player->watch();
    else
        m_player->unwatch();
}

void VideoSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watch(true);
}

void VideoSurface::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    watch(false);
}

void VideoSurface::updateControls()
{
    const bool playing = m_player && m_player->isPlaying();
    m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_play->setToolTip(playing ? tr("Pause") : tr("Play"));
    m_play->setAccessibleName(m_play->toolTip());
    const bool muted = m_player && m_player->isMuted();
    m_mute->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    m_mute->setToolTip(muted ? tr("Unmute") : tr("Mute"));
    m_mute->setAccessibleName(m_mute->toolTip());
    const double position = m_player ? m_player->position() : 0;
    const double duration = m_player ? m_player->duration() : 0;
    m_seek->setEnabled(duration > 0);
    // The range goes first because setValue() clamps to it. A duration of 90.5 seconds gives 0 to
    // 90500.
    m_seek->setRange(0, int(duration * 1000));
    // While the user drags the handle, the advancing position must not pull it away.
    if (!m_seek->isSliderDown())
        m_seek->setValue(int(position * 1000));
    // As wide as every time up to the end (or the position, while the length
    // is unknown) needs, so that the bar keeps its place as the time moves.
    const double longest = std::max(position, duration);
    // Both halves are measured at the longest time: at position 5 of 600, room is made for 600 /
    // 600.
    m_time->setFixedWidth(widenedWidth(m_time->fontMetrics(), timeText(longest, longest)));
    m_time->setText(timeText(position, duration));
    const bool usable = m_player && !m_player->refused();
    for (QToolButton* button : {m_play, m_mute, m_pictureInPicture, m_fullScreen})
        button->setEnabled(usable);
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage frame = m_player ? m_player->frame() : QImage();
    // The poster also stands in while the player has no frame. This refers to one of the two
    // images and makes no copy, which the address comparison below relies on.
    const QImage& shown = showsPoster() || frame.isNull() ? m_poster : frame;
    if (shown.isNull())
        return;
    // A 1920 by 1080 frame in a 400 by 400 surface becomes 400 by 225, drawn 87.5 down, with black
    // above and below.
    const QSizeF fitted = QSizeF(shown.size()).scaled(size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(width() - fitted.width(), height() - fitted.height()) / 2, fitted), shown);
    // Painted posters are not counted as frames.
    if (&shown != &m_poster)
        ++m_paintedFrames;
}

}  // namespace verrin
