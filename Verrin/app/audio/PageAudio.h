#pragma once

// The "Listen" control of a page with an audio enclosure, beside its byline
// in the path bar: "Listen" starts the enclosure in the shared player; once
// it is the episode loaded, a speaker button plays and pauses it. Hidden
// for a page without an enclosure. Its help text names the episode and,
// once it is known, its length, worked out again each time the pointer
// comes over it.

#include "Verrin/media/AudioPlayer.h"

#include <QPointer>
#include <QToolButton>

#include <optional>
#include <utility>

namespace verrin {

class BrowserModel;

class PageAudio : public QToolButton {
    Q_OBJECT
public:
    PageAudio(BrowserModel& model, AudioPlayer& player, QWidget* parent = nullptr);

    // Follows the model's page and the player's state.
    void refresh();
    // Whether the bar shows the page's part, and so this control.
    void setOffered(bool offered);

protected:
    bool event(QEvent* event) override;

private:
    void clicked();
    // The help text for the enclosure, worked out as the pointer enters.
    void computeAbout();

    QPointer<BrowserModel> m_model;
    AudioPlayer& m_player;
    bool m_offered = true;
    // The enclosure the help text was worked out for, and the text.
    std::optional<std::pair<URL, QString>> m_about;
};

}  // namespace verrin
