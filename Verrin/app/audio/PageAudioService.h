#pragma once

// The page audio of a window's model: what the shared player needs of the
// page shown, and the service through which the model plays an audio link.

#include "Verrin/browser/BrowserServices.h"
#include "Verrin/media/Episode.h"

namespace verrin {

class BrowserModel;

AudioPage audioPage(const BrowserModel& model);

class PageAudioService final : public AudioService {
public:
    static PageAudioService& shared();
    void play(const BrowserModel& model, const URL& audio) override;
};

}  // namespace verrin
