#include "Verrin/app/BrowserModelState.h"

#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/history/BookmarkStore.h"

namespace verrin {
namespace {

// The editing mode is the editor's own setting; unset or not a flag reads
// as the rich editor.
bool richEditorChosen(const Settings* settings)
{
    return !settings || settings->value(QStringLiteral("editor.rich")).toBool(true);
}

std::optional<BrowserState::Editor> editorState(const BrowserModel& model)
{
    const auto& editor = model.editor();
    if (!editor)
        return std::nullopt;
    return BrowserState::Editor{editor->isNew(), editor->text() != editor->original(), editor->isSaving(),
        richEditorChosen(model.services().settings)};
}

void readTrail(const BrowserModel& model, BrowserState& state)
{
    // FIXME: a site's own sequence (the metadata's previous and next pages,
    // the table of contents) comes with the site-contents service; until
    // then only a reading trail leads on.
    const auto& trail = model.trail();
    if (!trail)
        return;
    state.sequenceTitle = trail->title;
    state.canGoNextInTrail = trail->index + 1 < trail->links.size();
    state.canGoPreviousInTrail = trail->index > 0;
}

}  // namespace

BrowserState browserState(const BrowserModel& model)
{
    BrowserState state;
    state.url = model.url();
    state.isHome = model.isHome();
    state.page = model.page();
    state.phase = model.phase();
    state.access = model.access();
    state.editor = editorState(model);
    state.backStack = model.backStack();
    state.forwardStack = model.forwardStack();
    state.outlineCount = int(model.outline().size());
    state.hasWordsSelected = model.hasWordsSelected();
    state.pageSelectionHasWords = model.pageSelection().hasWords;
    state.pageSelectionInLink = model.pageSelection().inLink;
    readTrail(model, state);
    state.hasEnclosingPage = !enclosingPages(model.url()).isEmpty();
    // FIXME: undoing and redoing a publication come with the undone
    // publication store; until then there is nothing to undo.
    state.canUndoPublish = false;
    state.canRedoPublish = false;
    state.showsDevTools = model.showsDevTools();
    if (const BookmarkStore* bookmarks = model.services().bookmarks) {
        state.hasBookmarks = true;
        state.isBookmarked = bookmarks->isBookmarked(model.url());
        state.isFavorite = bookmarks->isFavorite(model.url());
    }
    state.hoveredLink = model.hoveredLink();
    state.parseTime = std::chrono::duration_cast<std::chrono::nanoseconds>(model.parseTime());
    if (const auto& loadTime = model.loadTime())
        state.loadTime = std::chrono::duration_cast<std::chrono::nanoseconds>(*loadTime);
    return state;
}

}  // namespace verrin
