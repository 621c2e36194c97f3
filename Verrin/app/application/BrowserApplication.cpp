/*
 * Ties the program's long-lived parts together: the constructor connects the registry, key filter,
 * updates and activation, and start() then shows windows. Addresses from the command line and from
 * later starts take the same path, through takeCallbacks(), which diverts sign-in callbacks, and
 * on to the registry. The settings window is made on demand from references to members of this
 * object, so it must not outlive them.
 */
#include "Verrin/app/application/BrowserApplication.h"

#include "Verrin/app/application/LibraryThemes.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/editing/AuthManager.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/settings/SettingsWindow.h"
#include "Verrin/settings/UpdateService.h"

#include <QApplication>
#include <QThread>

namespace verrin {
namespace {

// A theme service of another kind, or none at all, falls back to the shared library.
ThemeLibrary& libraryOf(ThemeService* themes)
{
    auto* library = qobject_cast<LibraryThemes*>(themes);
    return library ? library->library() : ThemeLibrary::shared();
}

}  // namespace

// Members are initialised in the order of their declaration, so `m_themes` must stay declared
// before `m_registry`: it reads `services.themes` before `services` is moved away.
BrowserApplication::BrowserApplication(
    std::optional<SessionFile> session, SingleInstance& instance, BrowserServices services, AuthManager* signIns)
    : m_signIns(signIns)
    , m_themes(libraryOf(services.themes))
    , m_registry(std::move(session), std::move(services))
    , m_keys(m_registry.settings())
    , m_updates(SystemPackageUpdates::shared())
    , m_settingsHost(m_registry)
    , m_activation(*qApp)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    LaunchMarks& marks = m_registry.launchMarks();
    marks.mark(u"App.init"_qs);
    marks.mark(u"willFinishLaunching"_qs);
    qApp->installEventFilter(&m_keys);
    connect(&instance, &SingleInstance::addressesArrived, this, &BrowserApplication::addressesArrived);
    // Saving hangs on aboutToQuit, when the registry and its windows still exist, and not on the
    // destructor.
    connect(qApp, &QCoreApplication::aboutToQuit, &m_registry, &WindowRegistry::saveSession);
    connect(&m_activation, &AppActivation::appBecameActive, &m_registry, &WindowRegistry::checkLocalFiles);
    marks.mark(u"didFinishLaunching"_qs);
    CommandRouter& router = m_registry.commandRouter();
    // The signal reports only later changes, so the present value is handed over first.
    router.setCanCheckForUpdates(m_updates.canCheck());
    connect(&m_updates, &UpdateService::canCheckChanged, &router, &CommandRouter::setCanCheckForUpdates);
    connect(&m_registry, &WindowRegistry::checkForUpdatesRequested, &m_updates, &UpdateService::checkForUpdates);
    connect(&m_registry, &WindowRegistry::settingsRequested, this, &BrowserApplication::showSettings);
}

BrowserApplication::~BrowserApplication()
{
    qApp->removeEventFilter(&m_keys);
    // Deleted by hand before the members go, because the window was given the settings host and
    // history clearing that live here. After a close the pointer is already null and this does
    // nothing.
    delete m_settingsWindow;
}

void BrowserApplication::showSettings()
{
    // The QPointer turns null when a closed window deletes itself, so the next call makes a new
    // one; while one is open it is only brought forward.
    if (!m_settingsWindow) {
        // Made once and kept, since each settings window gets a pointer to this same object.
        if (!m_historyClearing)
            m_historyClearing.emplace(HistoryStore::shared(), m_registry.icons(), m_registry.bookmarks());
        const SettingsWindow::Services services{m_registry.settings(), m_themes, m_settingsHost, m_updates,
            &*m_historyClearing, HistoryStore::standardFilePath()};
        m_settingsWindow = new SettingsWindow(services);
        // A window closed is gone; the next one starts afresh.
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void BrowserApplication::start(const QStringList& addresses)
{
    m_registry.restoreSaved();
    // Covers a first run, a run without a session file and a session that restored nothing.
    if (m_registry.windows().isEmpty())
        m_registry.openBrowser(std::nullopt);
    m_registry.openIncoming(takeCallbacks(addresses));
}

QStringList BrowserApplication::takeCallbacks(const QStringList& texts)
{
    QStringList rest;
    for (const QString& text : texts) {
        const std::optional<URL> address = URL::parse(text);
        // Text that does not parse stays in the list; deciding what to do with it is left to
        // openIncoming().
        if (!address || !AuthManager::isCallback(*address)) {
            rest.append(text);
            continue;
        }
        // Without a manager the callback is still consumed here, so it never reaches a tab.
        if (m_signIns)
            m_signIns->takeCallback(*address);
    }
    return rest;
}

void BrowserApplication::addressesArrived(const QStringList& addresses)
{
    m_registry.openIncoming(takeCallbacks(addresses));
    // Happens whatever arrived, so a later start with no addresses, or only a callback, still
    // brings the window to the front.
    if (BrowserTab* tab = m_registry.frontmostTab()) {
        BrowserWindow* window = tab->browserWindow();
        window->show();
        window->raise();
        window->activateWindow();
    }
}

}  // namespace verrin
