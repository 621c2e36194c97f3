#pragma once

// The shared player's episode, in one of three styles:
// - bar, one row for a window's path bar: back 15 seconds, play or pause,
//   forward 30 seconds, the speed, the title over its progress line (a click
//   opens the episode's page), the elapsed time and "Stop Audio";
// - mini, a strip that is one button asking its host to expand (the title
//   over the show, a waveform that is bright while playing) beside a large
//   play button;
// - sheet, the full player: the title over the time and the show (a click
//   opens the page and dismisses the sheet), the seek bar, and a row of the
//   speed, back, play, forward and stop.
// Empty while no episode is loaded. Every bar shows the one player.

#include "Verrin/media/AudioPlayer.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace verrin {

class BrowserModel;
class Scrubber;

class AudioBar : public QWidget {
    Q_OBJECT
public:
    enum class Style { bar, mini, sheet };

    static constexpr int titleWidth = 120;
    // The large controls of the mini strip and the sheet.
    static constexpr int largeControl = 44;

    AudioBar(BrowserModel& model, Style style, AudioPlayer& player, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    // The controls of the style; null for those it lacks.
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* playButton() const { return m_play; }
    QAbstractButton* forwardButton() const { return m_forward; }
    QAbstractButton* speedButton() const { return m_speed; }
    QAbstractButton* titleButton() const { return m_title; }
    QAbstractButton* stopButton() const { return m_stop; }
    QAbstractButton* expandButton() const { return m_expand; }
    Scrubber* scrubber() const { return m_scrubber; }
    // The sheet's line under the title: the time (the dragged-to time while
    // the seek bar is dragged), " · " and the show.
    QLabel* timeLine() const { return m_timeLine; }

Q_SIGNALS:
    // The mini strip was clicked.
    void expandRequested();
    // The sheet's work is done (its title opened the page).
    void dismissRequested();

private:
    void buildBar();
    void buildMini();
    void buildSheet();
    void makeSkipsAndStop();
    void showTimeLine();
    void openPage();

    QPointer<BrowserModel> m_model;
    Style m_style;
    AudioPlayer& m_player;
    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_play = nullptr;
    QAbstractButton* m_forward = nullptr;
    QAbstractButton* m_speed = nullptr;
    QAbstractButton* m_title = nullptr;
    QAbstractButton* m_stop = nullptr;
    QAbstractButton* m_expand = nullptr;
    Scrubber* m_scrubber = nullptr;
    QLabel* m_timeLine = nullptr;
    std::optional<double> m_scrubbed;
};

}  // namespace verrin
