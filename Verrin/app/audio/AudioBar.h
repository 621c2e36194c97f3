#pragma once

// The shared player's episode in a window's path bar: back 15 seconds, play
// or pause, forward 30 seconds, the speed, the title over its progress line
// (a click opens the episode's page), the elapsed time and "Stop Audio".
// Empty while no episode is loaded. Every window's bar shows the one player.

#include "Verrin/media/AudioPlayer.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace verrin {

class BrowserModel;

class AudioBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleWidth = 120;

    AudioBar(BrowserModel& model, AudioPlayer& player, QWidget* parent = nullptr);

    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* playButton() const { return m_play; }
    QAbstractButton* forwardButton() const { return m_forward; }
    QAbstractButton* speedButton() const { return m_speed; }
    QAbstractButton* titleButton() const { return m_title; }
    QAbstractButton* stopButton() const { return m_stop; }

private:
    void openPage();

    QPointer<BrowserModel> m_model;
    AudioPlayer& m_player;
    QAbstractButton* m_back;
    QAbstractButton* m_play;
    QAbstractButton* m_forward;
    QAbstractButton* m_speed;
    QAbstractButton* m_title;
    QAbstractButton* m_stop;
};

}  // namespace verrin
