#include "Verrin/editing/PublicationMessages.h"

#include "Verrin/editing/UndoneStore.h"

#include <QCoreApplication>

namespace verrin {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Publication", text);
}

}  // namespace

QString PublishedNotice::label()
{
    return tr("Published");
}

QString PublishedNotice::undoButton()
{
    return tr("Undo…");
}

QString PublishedNotice::undoHelp()
{
    return tr("Put back the version from before your save (asks first)");
}

QString publicationChangeTitle(PublicationChange change)
{
    return change == PublicationChange::undo ? tr("Undo Publish?") : tr("Redo Publish?");
}

QString publicationChangeMessage(std::optional<PublicationChange> change,
    const std::optional<Publication>& lastPublication, const UndoneStore& undone, const URL& shown)
{
    if (!change)
        return {};
    const std::optional<Publication> publication
        = *change == PublicationChange::redo ? undone.undonePublication(shown) : lastPublication;
    const QString title = publication ? publication->title : QString();
    const bool isFile = publication && publication->url.hasScheme(u"file");
    if (*change == PublicationChange::redo) {
        return isFile ? tr("Your version of “%1” is saved again. The current text stays in the file's versions.")
                            .arg(title)
                      : tr("Your version of “%1” is published again, replacing the one from before your save.")
                            .arg(title);
    }
    return isFile ? tr("“%1” goes back to its version from before your save. The version you saved stays in the "
                       "file's versions (Page ▸ Versions…).")
                        .arg(title)
                  : tr("“%1” goes back to its version from before your save. Your version stays on this computer: "
                       "Page ▸ Redo Publish puts it back.")
                        .arg(title);
}

}  // namespace verrin
