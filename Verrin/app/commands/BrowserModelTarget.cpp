/*
 * Connects one window's model to the menu commands. Changes in the model, the bookmarks, the
 * undone publications and the window's undo action all lead to commandStateChanged, after which
 * commandState supplies a new snapshot. In the other direction, perform turns a command into a
 * call on the model, the bookmark store or the undo action, and passes what it does not handle to
 * the window's function.
 */
#include "Verrin/app/commands/BrowserModelTarget.h"

#include "Verrin/app/commands/BrowserModelState.h"
#include "Verrin/app/commands/WindowUndo.h"
#include "Verrin/app/common/PropertyChanges.h"
#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/editing/UndoneStore.h"
#include "Verrin/history/BookmarkStore.h"

namespace verrin {

// The bookmark store, the undone store and the undo action may each be missing, and are connected
// only when present. Qt drops these connections when either end is destroyed, so no explicit
// disconnecting is needed.
BrowserModelTarget::BrowserModelTarget(
    BrowserModel& model, WindowUndo* undo, std::function<void(Command)> windowCommands, QObject* parent)
    : CommandTarget(parent)
    , m_model(&model)
    , m_undo(undo)
    , m_windowCommands(std::move(windowCommands))
{
    // Any property of the model may change a title or an enabled state.
    connectEveryPropertyChange(model, *this, "commandStateChanged()");
    // The bookmark items read the tree.
    if (BookmarkStore* bookmarks = model.services().bookmarks)
        connect(bookmarks, &BookmarkStore::itemsChanged, this, &CommandTarget::commandStateChanged);
    // Redo Publish reads the undone publications, which any window may change.
    if (UndoneStore* undone = model.services().editing ? model.services().editing->undone() : nullptr)
        connect(undone, &UndoneStore::entriesChanged, this, &CommandTarget::commandStateChanged);
    if (undo)
        connect(undo, &WindowUndo::changed, this, &CommandTarget::commandStateChanged);
}

BrowserState BrowserModelTarget::commandState() const
{
    // The QPointer turns null once the model is destroyed; callers then get a default state, with
    // no page and no history.
    if (!m_model)
        return {};
    BrowserState state = browserState(*m_model);
    // Added here because the undo action belongs to the window and browserState sees only the
    // model.
    if (m_undo)
        state.undoActionName = m_undo->name();
    return state;
}

// Does not ask commandEnabled, so cases that depend on something optional test for it themselves
// and do nothing without it.
void BrowserModelTarget::perform(Command command)
{
    if (!m_model)
        return;
    BrowserModel& model = *m_model;
    using Arrival = BrowserModel::Arrival;
    switch (command) {
    case Command::back: model.goBack(1); break;
    case Command::forward: model.goForward(1); break;
    case Command::nextInSequence: model.goNextInTrail(); break;
    case Command::previousInSequence: model.goPreviousInTrail(); break;
    case Command::reload: model.reload(); break;
    case Command::stop: model.stopLoading(); break;
    // Counting up gives each request a new value, so asking twice in a row changes the property
    // twice. Sign In uses the same method.
    case Command::openLocation: model.setFocusAddressRequest(model.focusAddressRequest() + 1); break;
    case Command::home:
        model.open(BrowserModel::homeURL(*model.services().settings), std::nullopt, Arrival::chosen);
        break;
    case Command::enclosingPage:
        // Opens the last page of the list; last() requires a list that is not empty.
        if (const QList<URL> pages = enclosingPages(model.url()); !pages.isEmpty())
            model.open(pages.last(), std::nullopt, Arrival::chosen);
        break;
    case Command::newPageOnSite: model.setIsCreatingPage(true); break;
    case Command::edit: model.edit(); break;
    case Command::toggleDevTools: model.setShowsDevTools(!model.showsDevTools()); break;
    case Command::viewSource:
        // When the page yields no request, the model is left as it was.
        if (std::optional<SourceRequest> request = SourceRequest::forPage(model))
            model.setSourceToShow(std::move(*request));
        break;
    case Command::undo:
        if (m_undo)
            m_undo->undo();
        break;
    // Only records in the model which change is wanted; the publication itself is not touched
    // here.
    case Command::undoPublish: model.setPendingPublicationChange(BrowserModel::PublicationChange::undo); break;
    case Command::redoPublish: model.setPendingPublicationChange(BrowserModel::PublicationChange::redo); break;
    case Command::versions: model.setIsShowingVersions(true); break;
    case Command::signIn: model.setSignInRequest(model.signInRequest() + 1); break;
    case Command::signOut: model.signOut(); break;
    case Command::toggleBookmark:
        if (BookmarkStore* bookmarks = model.services().bookmarks)
            bookmarks->toggle(model.windowTitle(), model.url());
        break;
    case Command::addToFavorites:
        if (BookmarkStore* bookmarks = model.services().bookmarks)
            bookmarks->addFavorite(model.windowTitle(), model.url());
        break;
    // Commands without a case above, such as print or find, end up here. The test is needed
    // because calling an empty std::function throws.
    default:
        if (m_windowCommands)
            m_windowCommands(command);
        break;
    }
}

void BrowserModelTarget::openAddress(const URL& address)
{
    if (m_model)
        m_model->open(address, std::nullopt, BrowserModel::Arrival::chosen);
}

}  // namespace verrin
