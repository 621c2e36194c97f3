/*
 * Bundles a model's address, metadata, document and window title into the page value the player
 * takes, and passes it to the shared player with the chosen audio link.
 */
#include "Verrin/app/audio/PageAudioService.h"

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/media/AudioPlayer.h"

namespace verrin {

AudioPage audioPage(const BrowserModel& model)
{
    return {model.url(), model.metadata(), model.document(), model.windowTitle()};
}

PageAudioService& PageAudioService::shared()
{
    static PageAudioService service;
    return service;
}

void PageAudioService::play(const BrowserModel& model, const URL& audio)
{
    AudioPlayer::shared().playPageAudio(audioPage(model), audio);
}

}  // namespace verrin
