#pragma once

// What the window says about a publication: the notice shown after a page
// is published, with its button that offers to take the publication back,
// and the question asked before a publication is undone or redone.

#include "Verrin/editing/Publication.h"

#include <QString>

#include <optional>

namespace verrin {

class UndoneStore;

// The texts of the notice shown after a publication.
struct PublishedNotice {
    // "Published", beside a check mark.
    static QString label();
    // "Undo…": asks before it puts back the version from before the save.
    static QString undoButton();
    static QString undoHelp();
};

// "Undo Publish?" or "Redo Publish?".
QString publicationChangeTitle(PublicationChange change);

// The message of the question for `change` (none: the empty text), worded
// for the publication it is about: for `undo` the window's last
// publication, for `redo` what `undone` keeps for the window's address
// `shown`. A publication of a "file:" address is worded as a local file;
// without a publication the web page's wording is used, with an empty title.
QString publicationChangeMessage(std::optional<PublicationChange> change,
    const std::optional<Publication>& lastPublication, const UndoneStore& undone, const URL& shown);

}  // namespace verrin
