/*
 * Ties a toolbar and a status bar to one model and the shared settings, in both directions. Clicks
 * become calls on the model or commands applied to the settings; changes come back as a refresh
 * that builds one BrowserState and hands it to both bars. Changes of the model, its editor and the
 * bookmarks are gathered into a queued refresh, while a changed setting, a new mark and the
 * constructor refresh at once.
 */
#include "Verrin/app/window/BrowserBars.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/commands/BrowserModelState.h"
#include "Verrin/app/common/PropertyChanges.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/window/StatusBar.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/history/BookmarkStore.h"
#include "base/Settings.h"


namespace verrin {

BrowserBars::BrowserBars(BrowserModel& model, BrowserToolbar& toolbar, StatusBar& statusBar, Settings& settings,
    QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_toolbar(&toolbar)
    , m_statusBar(&statusBar)
    , m_settings(settings)
{
    // Any property of the model may change what the bars show; a load
    // changes many at once, so they are shown together once it is done.
    connectEveryPropertyChange(model, *this, "scheduleRefresh()");
    connect(&m_settings, &Settings::changed, this, &BrowserBars::refresh);
    // The bookmark star shows whether the page is in the tree.
    if (BookmarkStore* bookmarks = model.services().bookmarks)
        connect(bookmarks, &BookmarkStore::itemsChanged, this, &BrowserBars::scheduleRefresh);
    connectToolbar();
    connectStatusBar();
    // The signal tells only of later editors, so watchEditor() also runs once by hand for one that
    // is already open.
    connect(&model, &BrowserModel::editorChanged, this, &BrowserBars::watchEditor);
    watchEditor();
    refresh();
}

void BrowserBars::watchEditor()
{
    if (m_model && m_model->editor())
        connectEveryPropertyChange(*m_model->editor(), *this, "scheduleRefresh()");
}

void BrowserBars::connectToolbar()
{
    // The lambdas below hold this plain pointer; those that use it have the model as their context
    // object, so Qt drops them when the model is destroyed.
    BrowserModel* model = m_model;
    connect(m_toolbar, &BrowserToolbar::goBack, model, &BrowserModel::goBack);
    connect(m_toolbar, &BrowserToolbar::goForward, model, &BrowserModel::goForward);
    connect(m_toolbar, &BrowserToolbar::goHome, model, [this, model] {
        model->open(BrowserModel::homeURL(m_settings), std::nullopt, BrowserModel::Arrival::chosen);
    });
    // The request is a counter: going from 2 to 3 makes signInRequestChanged fire, which
    // BrowserTab answers with signIn().
    connect(m_toolbar, &BrowserToolbar::signIn, model, [model] { model->setSignInRequest(model->signInRequest() + 1); });
    connect(m_toolbar, &BrowserToolbar::signOut, model, &BrowserModel::signOut);
    connect(m_toolbar, &BrowserToolbar::newPage, model, [model] { model->setIsCreatingPage(true); });
    connect(m_toolbar, &BrowserToolbar::toggleBookmark, model, [model] {
        if (BookmarkStore* bookmarks = model->services().bookmarks)
            bookmarks->toggle(model->windowTitle(), model->url());
    });
    connect(m_toolbar, &BrowserToolbar::toggleOutline, this, [this] {
        applySettingsCommand(Command::toggleOutline, readAppState(m_settings, false, m_mark), m_settings);
    });
    connect(m_toolbar, &BrowserToolbar::richEditorChosen, model, [model](bool rich) {
        if (const BrowserModel::EditorHandle& editor = model->editor())
            editor->setRich(rich);
    });
    connect(m_toolbar, &BrowserToolbar::edit, model, &BrowserModel::edit);
    connect(m_toolbar, &BrowserToolbar::cancelEdit, model, &BrowserModel::cancelEdit);
    connect(m_toolbar, &BrowserToolbar::publish, model, [model] { model->publish(model->editor()); });
}

void BrowserBars::connectStatusBar()
{
    BrowserModel* model = m_model;
    connect(m_statusBar, &StatusBar::resetZoom, this,
        [this] { applySettingsCommand(Command::actualSize, readAppState(m_settings, false, m_mark), m_settings); });
    connect(m_statusBar, &StatusBar::toggleDevTools, model, [model] { model->setShowsDevTools(!model->showsDevTools()); });
    connect(m_statusBar, &StatusBar::openAddress, model,
        [model](const URL& address) { model->open(address, std::nullopt, BrowserModel::Arrival::chosen); });
}

void BrowserBars::setMark(std::optional<MarkedPage> mark)
{
    m_mark = std::move(mark);
    refresh();
}

void BrowserBars::scheduleRefresh()
{
    // If a load changes three properties in one turn, the first call queues a refresh and the
    // other two return here.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(this, &BrowserBars::refresh, Qt::QueuedConnection);
}

void BrowserBars::refresh()
{
    // Cleared before anything else, so that a change made while the bars are being set can queue
    // another refresh.
    m_refreshScheduled = false;
    // The QPointers turn null when their objects are destroyed, which can happen before a queued
    // call arrives.
    if (!m_model || !m_toolbar || !m_statusBar)
        return;
    const BrowserState state = browserState(*m_model);
    m_toolbar->setState(state);
    m_statusBar->setState(state, readAppState(m_settings, false, m_mark));
}

}  // namespace verrin
