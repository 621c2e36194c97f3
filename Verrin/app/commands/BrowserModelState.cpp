/*
 * Copies what a window's model holds at the moment of the call into a fresh BrowserState. Most
 * fields are read straight across; the editor, the enclosing page and the bookmark fields are
 * worked out from what the model refers to. The result does not follow later changes, so a new one
 * must be taken after each. undoActionName stays empty here, because BrowserModelTarget fills it
 * in from the window's undo action.
 */
#include "Verrin/app/commands/BrowserModelState.h"

#include "Verrin/editing/EditorState.h"
#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/history/BookmarkStore.h"

namespace verrin {
namespace {

std::optional<BrowserState::Editor> editorState(const BrowserModel& model)
{
    const auto& editor = model.editor();
    if (!editor)
        return std::nullopt;
    // Compares the whole text, so typing a letter and deleting it again makes the session
    // unchanged.
    return BrowserState::Editor{editor->isNew(), editor->text() != editor->original(), editor->isSaving(),
        editor->isRich()};
}

void readSequence(const BrowserModel& model, BrowserState& state)
{
    state.sequenceTitle = model.sequenceTitle();
    state.canGoNextInTrail = model.canGoNextInTrail();
    state.canGoPreviousInTrail = model.canGoPreviousInTrail();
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
    readSequence(model, state);
    state.hasEnclosingPage = !enclosingPages(model.url()).isEmpty();
    state.canUndoPublish = model.canUndoPublish();
    state.canRedoPublish = model.canRedoPublish();
    state.showsDevTools = model.showsDevTools();
    // Without a bookmark store the three fields stay false, which disables both bookmark commands.
    if (const BookmarkStore* bookmarks = model.services().bookmarks) {
        state.hasBookmarks = true;
        state.isBookmarked = bookmarks->isBookmarked(model.url());
        state.isFavorite = bookmarks->isFavorite(model.url());
    }
    state.hoveredLink = model.hoveredLink();
    state.parseTime = std::chrono::duration_cast<std::chrono::nanoseconds>(model.parseTime());
    // Left absent, not zero, while the model has no load time.
    if (const auto& loadTime = model.loadTime())
        state.loadTime = std::chrono::duration_cast<std::chrono::nanoseconds>(*loadTime);
    return state;
}

}  // namespace verrin
