/*
 * Small widgets that show and steer an AudioPlayer, all redrawn through PlayerFollower. A follower
 * listens to the player's signals and, while the player has a timer range, also ticks once a
 * second. The times are not counted up by the ticks: each redraw computes the position from the
 * range and the current instant, so a late or missed tick causes no drift. The elapsed, remaining
 * and progress displays share that computation and therefore agree.
 */
#include "Verrin/app/audio/AudioControls.h"

#include "Verrin/app/common/Tints.h"
#include "Verrin/media/AudioTimes.h"

#include <QPainter>
#include <QStyle>

namespace verrin {

namespace {

// How often the moving times are drawn again.
constexpr std::chrono::seconds tickInterval{1};
constexpr int lineHeight = 2;

double secondsBetween(AudioPlayer::Instant from, AudioPlayer::Instant to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The position the timer range gives at `now`, within the episode.
double rangePosition(const AudioPlayer& player, AudioPlayer::Instant now)
{
    // The range is in clock time and the position in episode time, so the seconds since its start
    // are multiplied by the speed: 60 seconds at 1.5 give position 90. Clamping holds the position
    // at the end once the range has run out. Without a range the player's stored position is used.
    const std::optional<AudioPlayer::TimerRange> range = player.timerRange();
    if (!range)
        return player.position();
    const double played = secondsBetween(range->start, std::clamp(now, range->start, range->end));
    return played * player.rate();
}

// The seconds left at the current speed; none without a length.
std::optional<double> secondsLeft(const AudioPlayer& player, AudioPlayer::Instant now)
{
    const std::optional<double>& duration = player.duration();
    if (!duration)
        return std::nullopt;
    // Dividing by the speed turns episode time into listening time: at position 90 of 600 and
    // speed 1.5, 510 / 1.5 gives 340 seconds. A position past the end counts as nothing left.
    return std::max(*duration - rangePosition(player, now), 0.0) / player.rate();
}

}  // namespace

// The desktop theme's icon is preferred; the widget's style supplies the fallback where the theme
// has none.
QIcon mediaIcon(const QString& themeName, int standardPixmap, const QWidget& widget)
{
    return QIcon::fromTheme(themeName, widget.style()->standardIcon(QStyle::StandardPixmap(standardPixmap)));
}

// The callback is first called before this constructor returns, so whatever it captures must
// already be set up. The parent should own, or be, what the callback draws on, so that the
// follower is deleted along with it.
PlayerFollower::PlayerFollower(AudioPlayer& player, QObject* parent, std::function<void()> show)
    : QObject(parent)
    , m_player(player)
    , m_show(std::move(show))
{
    m_tick.setInterval(tickInterval);
    connect(&m_tick, &QTimer::timeout, this, [this] { m_show(); });
    // The braced list compiles only while all these signals have the same signature; one with
    // other parameters needs a connect() of its own.
    for (auto signal : {&AudioPlayer::episodeChanged, &AudioPlayer::isPlayingChanged, &AudioPlayer::isLoadingChanged,
             &AudioPlayer::failedChanged, &AudioPlayer::durationChanged, &AudioPlayer::positionChanged,
             &AudioPlayer::rateChanged})
        connect(&player, signal, this, &PlayerFollower::showNow);
    showNow();
}

// Starting a running timer restarts it, so after a change the next tick is a full second away. The
// ticks themselves call m_show directly and leave the timer alone.
void PlayerFollower::showNow()
{
    if (m_player.timerRange())
        m_tick.start();
    else
        m_tick.stop();
    m_show();
}

PlayPauseButton::PlayPauseButton(AudioPlayer& player, int width, QWidget* parent)
    : QToolButton(parent)
    , m_player(player)
{
    setAutoRaise(true);
    setMinimumWidth(width);
    connect(this, &QToolButton::clicked, &player, &AudioPlayer::togglePlayPause);
    // This is the class's own show(), which hides QWidget::show(): it updates the icon and label
    // and does not make the button visible.
    new PlayerFollower(player, this, [this] { show(); });
}

void PlayPauseButton::show()
{
    QString label;
    // The order sets the precedence: a failure outranks loading, and loading outranks playing.
    // Loading has its own icon but is already labelled "Pause".
    if (m_player.failed()) {
        setIcon(mediaIcon(QStringLiteral("dialog-warning"), QStyle::SP_MessageBoxWarning, *this));
        label = tr("Try Again");
    } else if (m_player.isLoading()) {
        setIcon(mediaIcon(QStringLiteral("content-loading"), QStyle::SP_BrowserReload, *this));
        label = tr("Pause");
    } else if (m_player.isPlaying()) {
        setIcon(mediaIcon(QStringLiteral("media-playback-pause"), QStyle::SP_MediaPause, *this));
        label = tr("Pause");
    } else {
        setIcon(mediaIcon(QStringLiteral("media-playback-start"), QStyle::SP_MediaPlay, *this));
        label = tr("Play");
    }
    setToolTip(label);
    setAccessibleName(label);
}

SpeedButton::SpeedButton(AudioPlayer& player, QWidget* parent) : QToolButton(parent), m_player(player)
{
    setAutoRaise(true);
    setToolTip(tr("Playback speed"));
    setAccessibleName(tr("Playback speed"));
    // As wide at every speed as at the widest.
    setMinimumWidth(fontMetrics().horizontalAdvance(rateText(1.25f)) + 12);
    connect(this, &QToolButton::clicked, &player, &AudioPlayer::cycleRate);
    new PlayerFollower(player, this, [this] {
        setText(rateText(m_player.rate()));
        // The name stays "Playback speed", so the current speed is given to screen readers as the
        // description.
        setAccessibleDescription(text());
    });
}

ElapsedTime::ElapsedTime(AudioPlayer& player, bool fixedWidth, QWidget* parent) : QLabel(parent), m_player(player)
{
    if (fixedWidth) {
        setForegroundRole(QPalette::PlaceholderText);
        // Room for hours on both sides keeps the neighbouring controls still as digits are added.
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0:00:00 / 0:00:00")));
    }
    new PlayerFollower(player, this, [this] {
        // One instant serves both texts, so the shown and the spoken time cannot differ by a
        // second.
        const AudioPlayer::Instant now = AudioPlayer::Clock::now();
        setText(text(m_player, now));
        setAccessibleName(spokenText(m_player, now));
    });
}

QString ElapsedTime::spokenText(const AudioPlayer& player, AudioPlayer::Instant now)
{
    const std::optional<double>& duration = player.duration();
    if (player.rate() != 1 && duration)
        return RemainingTime::spokenText(player, now);
    const QString elapsed = spokenTime(rangePosition(player, now));
    if (!duration || *duration <= 0)
        return elapsed;
    return tr("%1 of %2").arg(elapsed, spokenTime(*duration));
}

QString ElapsedTime::text(const AudioPlayer& player, AudioPlayer::Instant now)
{
    // At any speed but 1 the time left replaces the elapsed time, provided the length is known:
    // position 90 of 600 at 1.5 shows the 340 seconds left. Without a length the elapsed time
    // stands alone. spokenText() makes the same choice and has to change with this.
    const std::optional<double>& duration = player.duration();
    if (player.rate() != 1 && duration)
        return RemainingTime::text(player, now);
    QString shown = playTime(rangePosition(player, now));
    if (player.rate() == 1)
        shown += u" / "_qs + (duration && *duration > 0 ? playTime(*duration) : QString());
    return shown;
}

RemainingTime::RemainingTime(AudioPlayer& player, QWidget* parent) : QLabel(parent), m_player(player)
{
    new PlayerFollower(player, this, [this] {
        const AudioPlayer::Instant now = AudioPlayer::Clock::now();
        setText(text(m_player, now));
        setAccessibleName(spokenText(m_player, now));
    });
}

QString RemainingTime::text(const AudioPlayer& player, AudioPlayer::Instant now)
{
    const std::optional<double> left = secondsLeft(player, now);
    return left ? u"\u2212"_qs + playTime(*left) : QString();
}

QString RemainingTime::spokenText(const AudioPlayer& player, AudioPlayer::Instant now)
{
    const std::optional<double> left = secondsLeft(player, now);
    return left ? tr("Time left, %1").arg(spokenTime(*left)) : QString();
}

AudioProgressLine::AudioProgressLine(AudioPlayer& player, QWidget* parent) : QWidget(parent), m_player(player)
{
    setFixedHeight(lineHeight);
    new PlayerFollower(player, this, [this] { update(); });
}

double AudioProgressLine::fraction(const AudioPlayer& player, AudioPlayer::Instant now)
{
    const double position = rangePosition(player, now);
    // The 1.0 prevents a division by zero at the start of an episode of unknown length, and taking
    // the position into account keeps the result within 1. Position 90 of 600 gives 0.15; 612 of
    // 600 gives 1.
    const double whole = std::max({player.duration().value_or(0), position, 1.0});
    return std::clamp(position / whole, 0.0, 1.0);
}

void AudioProgressLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor track = tintColor(Tint::secondary, palette());
    // Copied before the alpha is lowered, so the played part keeps the full colour over the faint
    // track.
    const QColor done = track;
    track.setAlphaF(0.25f);
    painter.fillRect(rect(), track);
    painter.fillRect(QRectF(0, 0, width() * fraction(m_player, AudioPlayer::Clock::now()), height()), done);
}

}  // namespace verrin
