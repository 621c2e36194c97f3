#pragma once

// The parts the audio bar is made of, each showing the shared player's
// fields as they change: the play button, the speed button, the elapsed and
// remaining times and the thin progress line. The moving times run from the
// player's timerRange on a timer of their own while it plays, without
// asking the player.

#include "Verrin/media/AudioPlayer.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace verrin {

// Calls `show` whenever a field of `player` changes, and once a second while
// the player's time moves.
class PlayerFollower : public QObject {
public:
    PlayerFollower(AudioPlayer& player, QObject* parent, std::function<void()> show);

private:
    void showNow();

    AudioPlayer& m_player;
    std::function<void()> m_show;
    QTimer m_tick;
};

// Play, pause, an activity mark while loading, "Try Again" when failed.
class PlayPauseButton : public QToolButton {
    Q_OBJECT
public:
    PlayPauseButton(AudioPlayer& player, int width, QWidget* parent);

private:
    void show();
    AudioPlayer& m_player;
};

// The speed, "1.25×"; a click steps to the next one.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    SpeedButton(AudioPlayer& player, QWidget* parent);

private:
    AudioPlayer& m_player;
};

// The elapsed time and the length ("1:05 / 4:00"), or the time left at a
// speed other than 1; with a fixed width when `fixedWidth`.
class ElapsedTime : public QLabel {
    Q_OBJECT
public:
    ElapsedTime(AudioPlayer& player, bool fixedWidth, QWidget* parent);
    // The text for the player's state at `now`, and what a screen reader
    // says for it ("1 minute, 5 seconds of 4 minutes").
    static QString text(const AudioPlayer& player, AudioPlayer::Instant now);
    static QString spokenText(const AudioPlayer& player, AudioPlayer::Instant now);

private:
    AudioPlayer& m_player;
};

// "−" and the time left at the current speed; nothing without a length.
class RemainingTime : public QLabel {
    Q_OBJECT
public:
    RemainingTime(AudioPlayer& player, QWidget* parent);
    static QString text(const AudioPlayer& player, AudioPlayer::Instant now);
    // "Time left, 3 minutes, 10 seconds".
    static QString spokenText(const AudioPlayer& player, AudioPlayer::Instant now);

private:
    AudioPlayer& m_player;
};

// How far the episode has played, as a line 2 pixels high (the audio
// bar's; the address bar has a loading line of its own).
class AudioProgressLine : public QWidget {
    Q_OBJECT
public:
    AudioProgressLine(AudioPlayer& player, QWidget* parent);
    // The fraction played at `now`.
    static double fraction(const AudioPlayer& player, AudioPlayer::Instant now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AudioPlayer& m_player;
};

// The icon of a media action from the desktop's theme, else the style's.
QIcon mediaIcon(const QString& themeName, int standardPixmap, const QWidget& widget);

}  // namespace verrin
