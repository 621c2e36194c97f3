#include "Verrin/editing/LanguageModel.h"

namespace verrin {

namespace {

class UnavailableModel final : public LanguageModel {
public:
    bool isAvailable() const override { return false; }
    // The co_return makes this a coroutine, which finishes without ever calling the snapshot
    // function.
    QCoro::Task<> respond(QString, QString, Snapshot) override { co_return; }
};

}  // namespace

LanguageModel& unavailableLanguageModel()
{
    static UnavailableModel model;
    return model;
}

QString draftInstructions()
{
    return u"You write short, well-structured pages for a personal wiki in CommonMark Markdown.\n"
           "Never output HTML. Do not wrap the answer in a code block. Do not repeat the title heading.\n"
           "Write in the same language as the title and the context."_qs;
}

QString draftPrompt(const DraftContext& context)
{
    // Titles and passage are inserted as they are, without escaping quotes or Markdown.
    return u"Write the body of a new page titled \""_qs + context.title + u"\".\nIt is linked from the page \""_qs
        + context.parentTitle + u"\", in this passage:\n\n"_qs + context.passage;
}

}  // namespace verrin
