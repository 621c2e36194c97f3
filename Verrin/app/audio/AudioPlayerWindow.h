#pragma once

// The audio player in a small window of its own, kept above its browser
// window: the episode as the mini strip, and the full player once the strip
// is clicked; the full player's title opens the episode's page in the
// browser window and turns it back into the strip. Opened from the Window
// menu while an episode is loaded; it closes when the episode goes.

#include "Verrin/app/audio/AudioBar.h"

#include <QPointer>
#include <QWidget>

namespace verrin {

class AudioPlayerWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int miniWidth = 320;
    static constexpr int sheetWidth = 380;

    // A window for `parent`'s top-level window, showing `model`'s episode page.
    AudioPlayerWindow(BrowserModel& model, AudioPlayer& player, QWidget* parent);

    // Shows the strip (also after the full player) and brings the window forward.
    void open();
    // The style shown now.
    AudioBar* bar() const { return m_bar; }

private:
    void showStyle(AudioBar::Style style);

    QPointer<BrowserModel> m_model;
    AudioPlayer& m_player;
    AudioBar* m_bar = nullptr;
};

}  // namespace verrin
