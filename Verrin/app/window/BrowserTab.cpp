/*
 * Builds one browser tab and keeps its widgets in step with its BrowserModel. Input from the
 * address field, drops, commands and the page's callbacks goes to the model; the model's change
 * signals then run the show methods, which read the model's state afresh instead of taking it from
 * the signal. One stacked area holds the page view, the outline grid, the web page card and, while
 * editing, the editor. Construction only prepares the tab: restore() must come before the first
 * appear(), which hands over the saved history and starts the model.
 */
#include "Verrin/app/window/BrowserTab.h"

#include "Verrin/app/audio/AudioPlayerWindow.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/toolbar/AddressDrag.h"
#include "Verrin/app/toolbar/AddressFieldKeys.h"
#include "Verrin/app/window/BrowserBars.h"
#include "Verrin/app/commands/BrowserModelTarget.h"
#include "Verrin/app/commands/WindowUndo.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/bookmarks/BookmarkFileCommands.h"
#include "Verrin/app/desktop/DefaultApplications.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/DevToolsPanel.h"
#include "Verrin/app/desktop/DesktopActions.h"
#include "Verrin/app/editor/EditorBanner.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/app/bookmarks/FavoritesBarAccessory.h"
#include "Verrin/app/window/FileOrFolderDialog.h"
#include "Verrin/app/toolbar/FollowButton.h"
#include "Verrin/app/toolbar/FollowControl.h"
#include "Verrin/app/application/LibraryThemes.h"
#include "Verrin/app/window/NoticeOverlay.h"
#include "Verrin/app/window/OpenHTMLPageButton.h"
#include "Verrin/app/window/PageButtonOverlay.h"
#include "Verrin/app/outline/OutlineSidebar.h"
#include "Verrin/app/site/PathBar.h"
#include "Verrin/app/outline/OutlineGrid.h"
#include "Verrin/app/outline/ReadingAids.h"
#include "Verrin/app/window/ScanLinesOverlay.h"
#include "Verrin/app/window/StatusBar.h"
#include "Verrin/app/window/TabShare.h"
#include "Verrin/app/toolbar/SuggestionPanel.h"
#include "Verrin/app/window/WebPageCard.h"
#include "Verrin/app/window/WindowDialogs.h"
#include "Verrin/app/window/WindowLook.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageLinking.h"
#include "Verrin/browser/PageLook.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/Favicons.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/pageview/FindBar.h"
#include "Verrin/pageview/SidebarEdge.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/printing/PrintCommands.h"
#include "Verrin/rendering/SystemAppearance.h"
#include "Verrin/themes/StylePopover.h"

#include "base/Settings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace verrin {
namespace {

// The page area never shrinks below this height.
constexpr int minimumPageHeight = 160;

// A value that is not a string, or one that does not parse as an address, counts as no setting, so
// firstAddress() falls back to the home page.
std::optional<URL> startURLSetting(const Settings& settings)
{
    const QJsonValue value = settings.value(u"StartURL"_qs);
    if (!value.isString())
        return std::nullopt;
    return URL::parse(value.toString());
}

// The request's address, else the setting "StartURL", else the home page.
URL firstAddress(const std::optional<TabRequest>& request, const Settings& settings)
{
    const URL home = BrowserModel::homeURL(settings);
    // A request without an address goes to the home page and never consults StartURL; the setting
    // counts only for a tab opened without a request.
    if (request)
        return request->url.value_or(home);
    return startURLSetting(settings).value_or(home);
}

// Marks the start of a window before its model, which may start loading at once.
const BrowserServices& markedWindowStart(const BrowserServices& services)
{
    services.launch->mark(u"BrowserWindow.init"_qs);
    return services;
}

// Print… and Export as PDF…: the page shown, as it is now, with pictures
// from the window's cache and margin texts as the settings say. Nothing
// prints without a page or for a web page's card.
void printShownPage(const BrowserModel& model, QWidget* window, const Settings& settings, Command command)
{
    const std::optional<LoadedPage>& shown = model.page();
    if (!shown || shown->webPageTitle)
        return;
    PagePrinter::Options options;
    options.pictures = model.services().imageCache;
    options.settings = &settings;
    // Named: GCC 12 destroys a braced temporary handed to a coroutine twice.
    PagePrinter::Page page{model.document(), model.url(), model.windowTitle()};
    if (command == Command::print)
        printPage(std::move(page), window, std::move(options));
    else
        exportPDF(std::move(page), window, std::move(options));
}

}  // namespace

// Members are initialised in the order the class declares them, and many initialisers use earlier
// ones: the model needs m_request and m_settings, the toolbar needs m_addressBar, and the
// favorites, path bar, card, notices, dialogs and commands need the model. Keep that order when
// moving or adding a member. The address field is to get the focus when a request names no
// address, or when there is neither a request nor a StartURL setting.
BrowserTab::BrowserTab(
    std::optional<TabRequest> request, WindowRegistry& registry, const BrowserServices& services, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_request(std::move(request))
    , m_settings(*services.settings)
    , m_themes(*services.themes)
    , m_focusOnAppear(m_request ? !m_request->url : !m_settings.contains(u"StartURL"_qs))
    // The tab opened without a request starts its page only once it has
    // appeared (see appear()); other tabs wait for web addresses alone.
    , m_model(std::make_unique<BrowserModel>(firstAddress(m_request, m_settings),
          m_request ? BrowserModel::Defer::webAddresses : BrowserModel::Defer::everything,
          markedWindowStart(services)))
    , m_pageActions(*this, *m_model, registry)
    , m_addressBar(new AddressBar)
    , m_toolbar(makeToolbar())
    , m_favorites(new FavoritesBarAccessory(*m_model, *services.bookmarks, services.icons, m_settings,
          [this](const URL& address, bool staysInFront) { m_registry.openInNewTab(this, address, staysInFront); }))
    , m_pathBar(new PathBar(*m_model))
    , m_statusBar(new StatusBar)
    , m_noteRow(new QWidget)
    , m_note(new QLabel)
    , m_htmlPageButton(new OpenHTMLPageButton(m_elsewhere))
    , m_pageArea(new QStackedWidget)
    , m_pageSplit(new QSplitter(Qt::Vertical))
    , m_view(new MarkdownView)
    , m_card(new WebPageCard(*m_model, services.icons, m_elsewhere))
    , m_grid(new OutlineGrid)
    , m_notice(new NoticeOverlay(*m_model, m_pageArea))
    , m_scanLines(new ScanLinesOverlay(*m_view))
    , m_dialogs(new WindowDialogs(*m_model, *this))
    , m_undo(new WindowUndo(this))
    , m_commands(new BrowserModelTarget(*m_model, m_undo, [this](Command command) { windowCommand(command); }, this))
{
    // The find bar, the outline and the marked passage around the page view.
    auto* aids = new ReadingAids(*m_model, *m_view, m_settings, this);
    m_model->setHost(this);
    auto* bars = new BrowserBars(*m_model, *m_toolbar, *m_statusBar, m_settings, this);
    // Turns the mark that all windows share into the form the bars take. It runs on each
    // targetChanged and once by hand below, since a mark may have been set before this tab was
    // made. With bars as the context object, the connection ends when they are destroyed.
    const auto showMark = [bars] {
        const std::optional<LinkMark::Target>& target = LinkMark::shared().target();
        bars->setMark(target ? std::optional(MarkedPage{target->linkAddress(), target->title}) : std::nullopt);
    };
    connect(&LinkMark::shared(), &LinkMark::targetChanged, bars, showMark);
    connect(m_statusBar, &StatusBar::forgetMark, this, [] { LinkMark::shared().setTarget(std::nullopt); });
    connect(m_statusBar, &StatusBar::linkToMarked, this, [this] { windowCommand(Command::linkToMarked); });
    showMark();
    m_share = new TabShare(*m_model, *m_toolbar, this);
    m_follow = new FollowControl(*m_model, m_settings, m_addressBar);
    m_addressBar->addAccessory(m_follow->button());
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_favorites);
    layout->addWidget(m_pathBar);
    auto* noteRow = new QHBoxLayout(m_noteRow);
    noteRow->setContentsMargins(14, 6, 14, 6);
    m_note->setWordWrap(true);
    m_note->setForegroundRole(QPalette::PlaceholderText);
    noteRow->addWidget(m_note, 1);
    noteRow->addWidget(m_htmlPageButton);
    layout->addWidget(m_noteRow);
    m_view->setMinimumHeight(minimumPageHeight);
    // "Sign In to View" or "Create This Page" at the bottom of a page that needs it.
    new PageButtonOverlay(*m_model, m_view);
    // The cache whose pictures a reload marks as stale.
    if (services.imageCache)
        m_view->setImageCache(*services.imageCache);
    // The page view, the grid and later the editor view share m_pageActions as their host. It is a
    // member of the tab, not a child object, which is why the destructor has to take it back from
    // the view and the grid.
    m_view->setHost(&m_pageActions);
    // With the theme library, the page's menu offers the style editor.
    if (auto* themes = qobject_cast<LibraryThemes*>(&m_themes))
        m_view->textView().onShowStyle = [this, themes](const StyleRequest& request) {
            LinkTextView& text = m_view->textView();
            StylePopover::show(request.element, text.pageTheme, themes->library(), text.viewport(), request.point);
        };
    connectPageEditing();
    m_view->textView().browserName = [](const URL&) { return defaultBrowserName(); };
    m_view->textView().onOpenInBrowser = [](const URL& address) { openElsewhere(address); };
    m_pageArea->addWidget(m_view);
    m_pageArea->addWidget(m_card);
    m_grid->setHost(&m_pageActions);
    m_pageArea->addWidget(m_grid);
    // The stack raises the view it shows; the notices stay above it.
    connect(m_pageArea, &QStackedWidget::currentChanged, m_notice, &QWidget::raise);
    layout->addWidget(aids->findBar());
    auto* pageRow = new QHBoxLayout;
    pageRow->setSpacing(0);
    pageRow->addWidget(aids->outline());
    pageRow->addWidget(aids->edge());
    // The developer tools come and go under the page.
    m_pageSplit->setChildrenCollapsible(false);
    m_pageSplit->addWidget(m_pageArea);
    pageRow->addWidget(m_pageSplit, 1);
    layout->addLayout(pageRow, 1);
    layout->addWidget(m_statusBar);
    m_suggestions = new SuggestionPanel(m_model->completer(), this);
    m_suggestions->setAnchor(m_addressBar);
    new AddressFieldKeys(*m_addressBar->field(), m_model->completer(), [this] { leaveAddressField(); });
    // The signals connected here report only later changes, so the calls after it show each part
    // once from the model's present state. showEditor() follows showNote() and showCard() because
    // an editor that is already open takes over both the note's row and the page area.
    connectModel();
    m_addressBar->setText(m_model->addressText());
    showAddress();
    showNote();
    showPage();
    showCard();
    showLook();
    showEditor();
    showDevTools();
}

BrowserTab::~BrowserTab()
{
    // The page view and the grid are child widgets, which the QWidget destructor deletes only
    // after this class's members, m_pageActions and the model among them, are gone. Taking the
    // hosts away first leaves these two, and the model, no pointer to an object that is already
    // being destroyed.
    m_model->setHost(nullptr);
    m_view->setHost(nullptr);
    m_grid->setHost(nullptr);
}

// Called from the constructor's initialiser list, so it may touch only members initialised before
// m_toolbar; m_addressBar has to be one of them.
BrowserToolbar* BrowserTab::makeToolbar()
{
    auto* toolbar = new BrowserToolbar;
    toolbar->setAddressBar(m_addressBar);
    return toolbar;
}

// Carries out the commands that need the window, the registry or the page view, and passes the
// rest to the ReadingAids. The window is null while the tab is not inside a BrowserWindow, so the
// cases that call its methods check it first.
void BrowserTab::windowCommand(Command command)
{
    BrowserWindow* window = browserWindow();
    switch (command) {
    case Command::newTab: m_registry.newTab(this); break;
    case Command::reopenClosedTab: m_registry.reopenClosedTab(this); break;
    case Command::openFile:
        // Without a chosen file or folder there is no value, and no tab is opened.
        if (const std::optional<URL> chosen = chooseFileOrFolder(window))
            m_registry.openInNewTab(this, *chosen, false);
        break;
    case Command::quit: m_registry.quit(); break;
    case Command::share: m_share->show(); break;
    case Command::importBookmarks: importBookmarks(window, *m_model->services().bookmarks, m_model.get()); break;
    case Command::showBookmarksFile: showBookmarksFile(*m_model->services().bookmarks); break;
    case Command::showPreviousTab:
        if (window)
            window->showNeighbourTab(-1);
        break;
    case Command::showNextTab:
        if (window)
            window->showNeighbourTab(1);
        break;
    case Command::showTabBar:
        if (window)
            window->toggleTabBar();
        break;
    case Command::showAudioPlayer:
        // Made on first use and kept, so that choosing the command again opens the same player
        // window.
        if (!m_audioPlayer)
            m_audioPlayer = new AudioPlayerWindow(*m_model, AudioPlayer::shared(), this);
        m_audioPlayer->open();
        break;
    case Command::linkToNewPage:
        // In the editor the model links the editor's own selection.
        m_model->linkWordsToNewPage(m_editorView ? std::nullopt : std::optional(selectedWords()));
        break;
    case Command::linkToAddress: m_model->setLinkingWords(selectedWords()); break;
    case Command::linkToMarked:
        // As with a link to a new page, no words are passed while the editor is open; otherwise
        // the words selected in the page are.
        linkToMarked(*m_model, m_editorView ? std::nullopt : std::optional(selectedWords()));
        break;
    case Command::removeLink:
        if (const std::optional<std::pair<URL, QString>> link = m_view->textView().selectedLink())
            unlinkMarked(*m_model, link->first, link->second);
        break;
    case Command::print:
    // Both commands take the same path; printShownPage() tells them apart by the command it is
    // given.
    case Command::exportPDF:
        printShownPage(*m_model, window, m_settings, command);
        break;
    default:
        // The reading aids take finding, the outline and marks.
        if (auto* aids = findChild<ReadingAids*>(QString(), Qt::FindDirectChildrenOnly))
            aids->perform(command);
        break;
    }
}

void BrowserTab::connectPageEditing()
{
    LinkTextView& text = m_view->textView();
    BrowserModel* model = m_model.get();
    text.onEdit = [model](const PageEdit& edit) { carryOut(*model, edit); };
    text.onLinkToNew = [model](const QString& words) { model->linkWordsToNewPage(words); };
    text.markedTitle = [] {
        const std::optional<LinkMark::Target>& target = LinkMark::shared().target();
        return target ? std::optional(target->title) : std::nullopt;
    };
    // Asked anew each time, as the answer changes with the page. The page may be edited in place
    // only with granted access, no open editor and a loaded page whose status is below 400: a page
    // that came with 200 qualifies, the text shown for a 404 does not.
    text.mayEditPage = [model] {
        const std::optional<LoadedPage>& page = model->page();
        return model->access().kind == BrowserModel::EditAccess::Kind::granted && !model->editor() && page
            && page->status < 400;
    };
}

DevToolsPanel* BrowserTab::devTools() const
{
    return m_devTools;
}

// The panel exists only while the model says it is shown: hiding deletes it, and showing again
// builds a new one. A repeated signal while it is already there changes nothing, so the sizes the
// user has dragged stay.
void BrowserTab::showDevTools()
{
    if (!m_model->showsDevTools()) {
        delete m_devTools;
        return;
    }
    if (m_devTools)
        return;
    m_devTools = new DevToolsPanel(*m_model, true);
    m_pageSplit->addWidget(m_devTools);
    const int total = m_pageSplit->height();
    // In a split 600 high, the page's minimum of 160 leaves 440. The panel takes that much, but no
    // more than idealHeight and no less than minimumPanelHeight, and the page gets the rest. When
    // the split is lower than the panel's share, the page's size is held at 0 instead of turning
    // negative.
    const int panel = std::clamp(total - minimumPageHeight, DevToolsPanel::minimumPanelHeight, DevToolsPanel::idealHeight);
    m_pageSplit->setSizes({std::max(total - panel, 0), panel});
}

// Connects every signal before the constructor shows the first state. Slots that read the model
// take the current values when they run, so several signals for one change cost repeated work but
// do not leave parts out of date.
void BrowserTab::connectModel()
{
    BrowserModel* model = m_model.get();
    connect(model, &BrowserModel::showsDevToolsChanged, this, &BrowserTab::showDevTools);
    connect(m_addressBar, &AddressBar::textChanged, model, &BrowserModel::setAddressText);
    connect(m_addressBar, &AddressBar::submitted, this, [this](const QString& text) {
        // submitAddress() takes no argument, so the submitted text has to be in the model before
        // it is called.
        m_model->setAddressText(text);
        m_model->submitAddress();
        focusPage();
    });
    connect(m_addressBar, &AddressBar::stopRequested, model, &BrowserModel::stopLoading);
    connect(m_addressBar, &AddressBar::reloadRequested, model, &BrowserModel::reload);
    // An anchor is good for one scroll. Once the view or the grid has handled it, the model
    // forgets it; otherwise the next showPage(), after a change of zoom for instance, would pass
    // the same anchor again.
    const auto clearAnchor = [model] { model->setScrollAnchor(std::nullopt); };
    connect(m_view, &MarkdownView::scrollAnchorHandled, model, clearAnchor);
    connect(m_grid, &OutlineGrid::scrollAnchorHandled, model, clearAnchor);

    // Each of these is an input of showPage(). pageSwitched belongs in the list because showPage()
    // ignores the signals sent in the middle of a switch and needs one more call when it is over.
    for (auto changed : {&BrowserModel::documentChanged, &BrowserModel::documentIDChanged,
             &BrowserModel::prerenderedChanged, &BrowserModel::restoreOffsetChanged, &BrowserModel::scrollAnchorChanged,
             &BrowserModel::pageSwitched})
        connect(model, changed, this, &BrowserTab::showPage);
    // Zoom concerns the page alone, while a theme also colours the bars and the window, so only
    // the theme key reaches showLook().
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == u"textZoom"_qs || key == u"theme"_qs)
            showPage();
        if (key == u"theme"_qs)
            showLook();
    });
    connect(&SystemAppearance::shared(), &SystemAppearance::colorSchemeChanged, this, &BrowserTab::showLook);
    // A theme changed in the style editor or on disk shows at once.
    connect(&m_themes, &ThemeService::themesChanged, this, [this] {
        showPage();
        showLook();
    });
    for (auto changed : {&BrowserModel::urlChanged, &BrowserModel::pageChanged, &BrowserModel::documentChanged})
        connect(model, changed, this, [this] {
            showAddress();
            Q_EMIT titleChanged();
        });
    connect(model, &BrowserModel::pageChanged, this, &BrowserTab::showNote);
    connect(model, &BrowserModel::pageChanged, this, &BrowserTab::showCard);
    // Typing reaches the model through textChanged and comes back here, as do texts the model sets
    // by itself. suggest() tells the two apart, so it can run for both.
    connect(model, &BrowserModel::addressTextChanged, this, [this] {
        m_addressBar->setText(m_model->addressText());
        suggest();
    });
    connect(m_suggestions, &SuggestionPanel::chosen, this, &BrowserTab::openSuggestion);
    connect(model, &BrowserModel::phaseChanged, this,
        [this] { m_addressBar->setLoading(m_model->phase().kind == BrowserModel::Phase::Kind::loading); });
    connect(model, &BrowserModel::documentIDChanged, m_addressBar, &AddressBar::documentShown);
    connect(model, &BrowserModel::pullProgressChanged, this, [this] { m_addressBar->setPullProgress(m_model->pullProgress()); });
    // The two stacks and the address are what savedState() writes down besides the request and the
    // reading position, so a change to one of them is announced as a change of state. Scrolling
    // alone is not announced from here.
    for (auto changed : {&BrowserModel::backStackChanged, &BrowserModel::forwardStackChanged})
        connect(model, changed, this, &BrowserTab::stateChanged);
    connect(model, &BrowserModel::urlChanged, this, &BrowserTab::stateChanged);
    // A theme's own page is shown in that theme.
    connect(model, &BrowserModel::documentChanged, this, &BrowserTab::showLook);
    connect(model, &BrowserModel::focusAddressRequestChanged, this, &BrowserTab::focusAddressField);
    connect(model, &BrowserModel::signInRequestChanged, model, [model] { model->signIn(); });
    connect(model, &BrowserModel::alertChanged, this, &BrowserTab::showAlert);
    connect(model, &BrowserModel::editorChanged, this, &BrowserTab::showEditor);
    // The window's edited mark follows the editor's text and its publishing.
    connect(model, &BrowserModel::editorChanged, this, [this] {
        // The unique connection keeps a repeated editorChanged for the same editor from sending
        // the signal twice for one change. Qt can compare the connections because the receiver is
        // a member function; a lambda here would not work. The signal is also sent at once, as
        // opening or closing an editor can itself change the answer.
        if (const BrowserModel::EditorHandle& editor = m_model->editor())
            for (auto changed : {&EditorState::textChanged, &EditorState::isSavingChanged})
                connect(editor.get(), changed, this, &BrowserTab::unpublishedChangesChanged, Qt::UniqueConnection);
        Q_EMIT unpublishedChangesChanged();
    });
}

// Collects everything the page view needs into one set of inputs and passes it in a single update,
// so that the view never gets a new document with the old zoom or theme. It fills the page view,
// and the grid for an outline page, but does not choose which of them is in front; showCard() does
// that.
void BrowserTab::showPage()
{
    // Halfway through a switch of page the model's parts do not belong together.
    if (m_model->isSwitchingPage())
        return;
    const PageLook look = PageLook::current(m_settings, m_themes, m_model->url());
    MarkdownView::Inputs inputs;
    inputs.document = m_model->document();
    // The loaded page's own address comes first; the model's address stands in only while there is
    // no page.
    inputs.baseURL = m_model->page() ? m_model->page()->url : m_model->url();
    inputs.documentID = m_model->documentID();
    inputs.restoreOffset = m_model->restoreOffset();
    inputs.prerendered = m_model->prerendered();
    inputs.zoom = look.zoom;
    inputs.theme = look.theme;
    const std::optional<LoadedPage>& page = m_model->page();
    // An outline page's anchors are its sections in the grid, not the view's headings.
    if (page && page->outlines)
        showGrid(*page->outlines, look);
    else
        inputs.scrollAnchor = m_model->scrollAnchor();
    m_view->update(inputs);
    // An open editor gets its zoom and theme here, so a changed setting reaches it without the
    // view being rebuilt.
    if (m_editorView)
        m_editorView->setLook(look.zoom, look.theme);
}

// Only fills the grid. It comes to the front through showCard(), which runs on pageChanged, so a
// new kind of page has to be handled in both places.
void BrowserTab::showGrid(const std::vector<OPML::Outline>& outlines, const PageLook& look)
{
    OutlineGrid::Inputs inputs;
    inputs.title = m_model->document().title();
    inputs.items = outlines;
    inputs.baseURL = m_model->page() ? m_model->page()->url : m_model->url();
    inputs.documentID = m_model->documentID();
    inputs.scrollAnchor = m_model->scrollAnchor();
    inputs.theme = look.theme;
    inputs.zoom = look.zoom;
    m_grid->setInputs(inputs);
}

// Brings the banner and the editor view in line with the model's editor: makes them, replaces them
// or takes them away. The order matters, since showNote() and showCard() decide by m_banner and
// m_editorView, which must already hold their new values when those methods are called.
void BrowserTab::showEditor()
{
    const BrowserModel::EditorHandle& editor = m_model->editor();
    // The same editor keeps its view, and with it the cursor, the selection and the focus.
    if (m_editorView && m_editorView->editor() == editor.get())
        return;
    // Has to be asked before the view is deleted, as afterwards the focus is no longer inside it.
    const bool hadFocus = m_editorView && m_editorView->isAncestorOf(QApplication::focusWidget());
    // std::exchange clears each member before the object is deleted, so code that runs during the
    // deletion, such as a slot for a change of focus, finds null and not a half-destroyed widget.
    delete std::exchange(m_banner, nullptr);
    delete std::exchange(m_editorView, nullptr);
    // Find searches the editor's texts while it is shown, else the page.
    auto* aids = findChild<ReadingAids*>(QString(), Qt::FindDirectChildrenOnly);
    // Relies on the ReadingAids being a direct child of the tab. The previous editor's texts are
    // dropped first, for both outcomes below; a new editor sets its own at the end.
    aids->findInTexts(std::nullopt);
    if (!editor) {
        showNote();
        showCard();
        if (hadFocus)
            focusPage();
        return;
    }
    m_banner = new EditorBanner(*editor, EditorBanner::Details::full,
        {[model = m_model.get()] { return model->canDraft(); }, [model = m_model.get()] { model->draftPage(); }});
    // The banner takes the note's row, above the page.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Inserted at the index of the note's row, the banner lands just above it. The showNote() that
    // follows hides that row, because m_banner is now set.
    column->insertWidget(column->indexOf(m_noteRow), m_banner);
    showNote();
    m_editorView = new EditorView(*editor);
    m_editorView->setHost(&m_pageActions);
    m_editorView->setPictures(m_model->services().imageCache);
    const PageLook look = PageLook::current(m_settings, m_themes, m_model->url());
    m_editorView->setLook(look.zoom, look.theme);
    m_pageArea->addWidget(m_editorView);
    m_pageArea->setCurrentWidget(m_editorView);
    m_editorView->focusEditor();
    // The function may be called after this view is gone. The QPointer is null by then, and find
    // gets an empty list.
    aids->findInTexts([view = QPointer(m_editorView)] { return view ? view->texts() : QList<QWidget*>(); });
}

QString BrowserTab::selectedWords() const
{
    if (m_editorView)
        return m_editorView->selectedText();
    // QTextCursor separates paragraphs with U+2029 instead of a line feed. Two selected
    // paragraphs, "one" and "two", so become "one\ntwo", the line breaks plain text has.
    return m_view->textView().textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

// Colours the window and the bars for the theme of the page shown. The system's scheme goes into
// the theme first, because effectiveScheme() is asked right after it. The tab's own palette is set
// before the bars are painted, since barPalette() starts from palette() and would otherwise build
// on the former scheme.
void BrowserTab::showLook()
{
    Theme theme = PageLook::current(m_settings, m_themes, m_model->url()).theme;
    theme.appearance = SystemAppearance::shared().colorScheme();
    const ColorScheme scheme = theme.effectiveScheme();
    // The system's own palette, still followed, where it already has the scheme.
    const QPalette system = QApplication::palette(this);
    setPalette(SystemAppearance::schemeOf(system) == scheme ? QPalette() : schemePalette(system, scheme));
    const PageBarBackground bar{windowBar(theme)};
    m_favorites->setBarColor(bar.bar);
    m_card->setTheme(theme);
    for (QWidget* painted : std::initializer_list<QWidget*>{m_toolbar, m_pathBar, m_noteRow}) {
        // Without a bar colour, the empty palette undoes an earlier theme's colours and the widget
        // inherits from the tab again; the background fill is switched off with it.
        painted->setPalette(bar.bar ? barPalette(palette(), bar) : QPalette());
        painted->setAutoFillBackground(bar.bar.has_value());
    }
    // The scan lines are the chosen theme's, whatever page is shown.
    m_scanLines->setVisible(PageLook::current(m_settings, m_themes, std::nullopt).theme.scanlines);
}

void BrowserTab::showAddress()
{
    m_addressBar->setPage(m_model->url(), m_model->windowTitle());
}

void BrowserTab::showNote()
{
    const std::optional<LoadedPage>& page = m_model->page();
    const std::optional<QString> note = page ? page->note : std::nullopt;
    m_note->setText(note.value_or(QString()));
    // A note has a value only when there is a page, so page is not read here without one. The
    // button gets its page only together with a note.
    m_htmlPageButton->setPage(note && page->htmlPage ? page->htmlPage : std::nullopt);
    m_noteRow->setVisible(note && !m_banner);
}

// Chooses what the page area shows: the card if the page has a web page title, the grid if it has
// outlines and no such title, and the page view for everything else, including no page at all.
void BrowserTab::showCard()
{
    // The editor keeps the page area while it is open.
    if (m_editorView)
        return;
    const std::optional<LoadedPage>& page = m_model->page();
    if (page && page->outlines && !page->webPageTitle) {
        m_pageArea->setCurrentWidget(m_grid);
        return;
    }
    if (!page || !page->webPageTitle) {
        m_pageArea->setCurrentWidget(m_view);
        return;
    }
    m_card->setPage(*page, *page->webPageTitle);
    m_pageArea->setCurrentWidget(m_card);
    // Return opens the page in the web browser, unless the address field has the keys.
    if (!m_addressBar->isAncestorOf(QApplication::focusWidget()))
        m_card->setFocus(Qt::OtherFocusReason);
}

void BrowserTab::showAlert()
{
    // One box at a time. Resetting the alert when the box closes may bring alertChanged back here,
    // and the missing alert ends that call.
    if (!m_model->alert() || m_alertBox)
        return;
    m_alertBox = new QMessageBox(QMessageBox::NoIcon, tr("Verrin"), *m_model->alert(), QMessageBox::Ok, this);
    m_alertBox->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_alertBox, &QMessageBox::finished, this, [this] {
        // WA_DeleteOnClose deletes the box after it has closed, so the pointer is given up here,
        // and the next alert can open a box of its own. Clearing the model's alert also lets
        // focusPage() move the focus again.
        m_alertBox = nullptr;
        m_model->setAlert(std::nullopt);
    });
    // open() returns at once instead of waiting for an answer, so whatever has to follow belongs
    // in the finished handler above.
    m_alertBox->open();
}

// Starts a search for what stands in the address field, or clears the list. With the page's own
// address untouched in the field nothing is searched; changing one letter of it while the field
// has the focus starts a search.
void BrowserTab::suggest()
{
    AddressCompleter& completer = m_model->completer();
    const QString& text = m_model->addressText();
    // Only what the user types is searched for, not the texts the model
    // puts into the field.
    if (!m_addressBar->field()->hasFocus() || text == addressFieldText(m_model->url())) {
        completer.clear();
        return;
    }
    const std::optional<LoadedPage>& page = m_model->page();
    // The start page is recognised by the model's address or by the address first requested, so it
    // still counts when the page was loaded from elsewhere. For it the completer gets no page
    // address.
    const bool startPage = m_model->url() == aboutHomeURL() || (page && page->requestedURL == aboutHomeURL());
    completer.updateSuggestions(text, page && !startPage ? std::optional<URL>(page->url) : std::nullopt);
}

// Drops what was typed and puts the page's address back. The completer is cleared explicitly too:
// if the text was already that address, no change need be signalled, and suggest() might not run.
void BrowserTab::leaveAddressField()
{
    m_model->setAddressText(addressFieldText(m_model->url()));
    m_model->completer().clear();
    m_view->textView().setFocus(Qt::OtherFocusReason);
}

void BrowserTab::openSuggestion(const URL& address)
{
    m_model->completer().clear();
    m_model->open(address, std::nullopt, BrowserModel::Arrival::chosen);
    focusPage();
}

URL BrowserTab::url() const
{
    return m_model->url();
}

QString BrowserTab::title() const
{
    return m_model->windowTitle();
}

bool BrowserTab::isBlankHome() const
{
    return m_model->isBlankHome();
}

bool BrowserTab::hasUnpublishedChanges() const
{
    // A publication in flight holds the text until it has succeeded.
    return m_model->hasUnpublishedChanges() || m_model->isPublishing();
}

void BrowserTab::open(const URL& address)
{
    // A page chosen for the tab takes the focus from the address field.
    m_focusOnAppear = false;
    m_model->open(address, std::nullopt, BrowserModel::Arrival::chosen);
    focusPage();
}

// Only keeps the saved state. appear() applies it, and only on its first run, so a call after that
// would have no effect on the page.
void BrowserTab::restore(const SavedTab& saved)
{
    m_saved = saved;
}

void BrowserTab::appear()
{
    // The first call sets the flag and goes on; each later one, as when the user returns to the
    // tab, ends here, so the page is not started twice.
    if (std::exchange(m_appeared, true))
        return;
    m_model->services().launch->mark(u"window onAppear"_qs);
    // Once a window is shown, loaded pages bring their sites' icons.
    if (Favicons* icons = m_model->services().icons)
        icons->setCollectsFromPages(true);
    // The stacks are set before start() opens the page. A history that cannot be read leaves them
    // as they are, and the saved page is still restored without it.
    if (m_saved && m_saved->history) {
        if (const std::optional<BrowserModel::History> history = BrowserModel::History::fromJSON(*m_saved->history)) {
            m_model->setBackStack(history->back);
            m_model->setForwardStack(history->forward);
        }
    }
    const QString savedPage = m_saved ? m_saved->page : QString();
    const std::optional<URL> page = savedPage.isEmpty() ? std::nullopt : URL::parse(savedPage);
    // Only a web address is handed on to start(). An empty text, one that does not parse and any
    // other kind of address all give no value.
    const std::optional<URL> restored = page && isWebAddress(*page) ? page : std::nullopt;
    const int offset = m_saved ? m_saved->offset : 0;
    if (m_request) {
        m_model->start(restored, offset);
    } else {
        // The first window of a start appears before the addresses the
        // program was started with open in it: its own page waits a turn,
        // so that one opened meanwhile takes its place unfetched.
        QTimer::singleShot(0, m_model.get(), [model = m_model.get(), restored, offset] {
            model->start(restored, offset);
        });
    }
    // A tab with a saved page gives the focus to the page, whatever m_focusOnAppear says.
    // Otherwise the check waits a turn, because an address opened in the tab by then may have
    // replaced the blank home page, and the field should not take the focus from it.
    if (m_focusOnAppear && savedPage.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (isBlankHome())
                focusAddressField();
        });
    else
        m_view->textView().setFocus(Qt::OtherFocusReason);
}

SavedTab BrowserTab::savedState() const
{
    // A restored tab that was never shown still has what it was restored with.
    if (!m_appeared && m_saved)
        return *m_saved;
    // A page still loading keeps the place it is to open at.
    const BrowserModel::Phase::Kind phase = m_model->phase().kind;
    // A loaded page left at 1200 is saved with 1200. One still loading that was to open at 1200
    // also keeps 1200, so closing the program early does not lose the place. In any other phase
    // the offset is 0.
    const int offset = phase == BrowserModel::Phase::Kind::loaded ? readingOffset().value_or(0)
        : phase == BrowserModel::Phase::Kind::loading             ? m_model->pendingRestore().value_or(0)
                                                                  : 0;
    return SavedTab{m_request, m_model->url().toString(), m_model->history().toJSON(), offset};
}

void BrowserTab::askToLeave(std::function<void()> action)
{
    m_model->leaveGuard(std::move(action));
}

void BrowserTab::focusAddressField()
{
    m_addressBar->focusField();
}

// Waits a turn and checks the state as it is then: an alert or an open question about leaving
// keeps the focus, and without a page view nothing happens.
void BrowserTab::focusPage()
{
    QTimer::singleShot(0, this, [this] {
        if (m_model->alert() || m_model->pendingLeave() || !m_pageActions.pageView())
            return;
        // Moving the focus out of the address field can change its text, as leaveAddressField()
        // does. The text is read before and put back after, so the move leaves the address as it
        // was.
        const QString text = m_model->addressText();
        m_pageActions.pageView()->setFocus(Qt::OtherFocusReason);
        m_model->setAddressText(text);
    });
}

BrowserWindow* BrowserTab::browserWindow() const
{
    // Gives null while the tab's top-level widget is not a BrowserWindow, for example before the
    // tab has been placed in one; callers have to check.
    return qobject_cast<BrowserWindow*>(window());
}

void BrowserTab::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only after the drag was accepted on entering, so drags without an address
    // are turned away here.
    if (mimeDataHasURL(*event->mimeData()))
        event->acceptProposedAction();
}

void BrowserTab::dropEvent(QDropEvent* event)
{
    if (openDropped(*event->mimeData()))
        event->acceptProposedAction();
}

// Opens the first address in this tab and leaves out the others: of three dropped links, only the
// first is loaded. Without an address it returns false, and dropEvent() does not accept the drop.
bool BrowserTab::openDropped(const QMimeData& data)
{
    const std::vector<DroppedAddress> dropped = droppedAddresses(data);
    if (dropped.empty())
        return false;
    m_model->open(dropped.front().url, std::nullopt, BrowserModel::Arrival::chosen);
    return true;
}

std::optional<int> BrowserTab::readingOffset() const
{
    return m_view->readingOffset();
}

void BrowserTab::removeUndoActions()
{
    m_undo->clear();
}

void BrowserTab::registerUndoAction(const QString& name, std::function<void()> undo, std::function<bool()> applies)
{
    m_undo->set(name, std::move(undo), std::move(applies));
}

void BrowserTab::openExternally(const URL& address)
{
    QDesktopServices::openUrl(toQUrl(address));
}

FollowDesktop* BrowserTab::followDesktop()
{
    // The control is made in the constructor's body, later than the model and most widgets, so
    // callers have to expect null.
    return m_follow ? &m_follow->desktop() : nullptr;
}

void BrowserTab::bringToFront()
{
    BrowserWindow* window = browserWindow();
    if (!window)
        return;
    // The tab is selected before its window is shown, so that the window does not come up with
    // another tab in front. Raising and activating come after show(), as they act on a visible
    // window.
    window->setCurrentTab(this);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace verrin
