#pragma once

// Drafting a new page with an on-device language model: the model is asked
// for the body of the page, given its title, the title of the page that links
// to it and the passage around the link, and its growing answer is streamed
// into the editor after the text it held.
//
// This platform has no on-device language model: the program's model,
// unavailableLanguageModel(), answers that it is unavailable, so drafting is
// never offered and its commands stay hidden. Tests stand in a model of
// their own.

#include "Verrin/editing/DraftContext.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace verrin {

class LanguageModel {
public:
    // Called with the whole answer so far, each time it grows.
    using Snapshot = std::function<void(const QString& answer)>;

    virtual ~LanguageModel() = default;
    virtual bool isAvailable() const = 0;
    // Streams the answer to `prompt` under `instructions`, calling `snapshot`
    // on the GUI thread as it grows. Throws a std::exception whose what() is
    // the failure's description when the model or the stream fails.
    virtual QCoro::Task<> respond(QString instructions, QString prompt, Snapshot snapshot) = 0;
};

// The model of this platform: never available.
LanguageModel& unavailableLanguageModel();

// What the model is told to do.
QString draftInstructions();
// The request for the body of the page `context` describes.
QString draftPrompt(const DraftContext& context);

}  // namespace verrin
