#pragma once

// What the audio player asks of the program's video players: to pause them
// all before page audio starts, so that audio and video never play together.
// The video registry (VideoPlayback) implements it.

namespace verrin {

class VideoPausing {
public:
    virtual ~VideoPausing() = default;
    virtual void pauseAll() = 0;
};

}  // namespace verrin
