#pragma once

// The system's media controls as the audio player sees them: published from
// the first load until the player stops, told whenever what is playing
// changes. MprisService puts them on the session bus.

namespace verrin {

class MediaControls {
public:
    virtual ~MediaControls() = default;
    // The player has an episode: the controls appear and answer commands.
    virtual void publish() = 0;
    // The player stopped: the controls disappear.
    virtual void withdraw() = 0;
    // What plays, its position, speed or state changed.
    virtual void update() = 0;
    // The position jumped (a seek), apart from the flow of playing.
    virtual void seeked() = 0;
};

}  // namespace verrin
