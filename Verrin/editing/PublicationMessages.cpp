/*
 * Words the published notice and the undo or redo question, with every text looked up through one
 * helper in the translation context "Publication". Nothing is kept between calls: a redo's message
 * asks the store each time and so follows what it holds at that moment.
 */
#include "Verrin/editing/PublicationMessages.h"

#include "Verrin/editing/UndoneStore.h"

#include <QCoreApplication>

namespace verrin {

namespace {

// Qt gives the source text back when it has no translation, so the English wording is both the
// lookup key and the fallback; changing it cuts it off from its translations.
QString publicationText(const char* text)
{
    return QCoreApplication::translate("Publication", text);
}

}  // namespace

QString PublishedNotice::label()
{
    return publicationText("Published");
}

QString PublishedNotice::undoButton()
{
    return publicationText("Undo…");
}

QString PublishedNotice::undoHelp()
{
    return publicationText("Put back the version from before your save (asks first)");
}

QString publicationChangeTitle(PublicationChange change)
{
    return change == PublicationChange::undo ? publicationText("Undo Publish?") : publicationText("Redo Publish?");
}

QString publicationChangeMessage(std::optional<PublicationChange> change,
    const std::optional<Publication>& lastPublication, const UndoneStore& undone, const URL& shown)
{
    if (!change)
        return {};
    // For a redo the store tries the exact address first and then the page's address, so the title
    // may belong to a text written elsewhere than to `shown`.
    const std::optional<Publication> publication
        = *change == PublicationChange::redo ? undone.undonePublication(shown) : lastPublication;
    const QString title = publication ? publication->title : QString();
    const bool isFile = publication && publication->url.hasScheme(u"file");
    if (*change == PublicationChange::redo) {
        // The title goes in after the translation, so that the lookup sees the fixed text and a
        // translation may move the "%1".
        return isFile ? publicationText("Your version of “%1” is saved again. The current text stays in the file's versions.")
                            .arg(title)
                      : publicationText("Your version of “%1” is published again, replacing the one from before your save.")
                            .arg(title);
    }
    return isFile ? publicationText("“%1” goes back to its version from before your save. The version you saved stays in the "
                       "file's versions (Page ▸ Versions…).")
                        .arg(title)
                  : publicationText("“%1” goes back to its version from before your save. Your version stays on this computer: "
                       "Page ▸ Redo Publish puts it back.")
                        .arg(title);
}

}  // namespace verrin
