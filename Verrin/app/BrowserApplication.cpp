/*
 * Connects the program's long-lived objects and feeds addresses to the window registry. Addresses
 * given at the start and those arriving later both pass through takeCallbacks, which holds back
 * sign-in callbacks, and then reach openIncoming.
 */
#include "Verrin/app/BrowserApplication.h"

#include "Verrin/app/BrowserTab.h"
#include "Verrin/app/BrowserWindow.h"
#include "Verrin/editing/AuthManager.h"

#include <QApplication>
#include <QThread>

namespace verrin {

BrowserApplication::BrowserApplication(
    std::optional<SessionFile> session, SingleInstance& instance, BrowserServices services, AuthManager* signIns)
    : m_signIns(signIns)
    , m_registry(std::move(session), std::move(services))
    , m_keys(m_registry.settings())
    , m_activation(*qApp)
{
    // The application object must exist before this one, since m_activation has already taken it
    // in the initialiser list.
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    LaunchMarks& marks = m_registry.launchMarks();
    marks.mark(u"App.init"_qs);
    marks.mark(u"willFinishLaunching"_qs);
    qApp->installEventFilter(&m_keys);
    connect(&instance, &SingleInstance::addressesArrived, this, &BrowserApplication::addressesArrived);
    connect(qApp, &QCoreApplication::aboutToQuit, &m_registry, &WindowRegistry::saveSession);
    connect(&m_activation, &AppActivation::appBecameActive, &m_registry, &WindowRegistry::checkLocalFiles);
    marks.mark(u"didFinishLaunching"_qs);
}

BrowserApplication::~BrowserApplication()
{
    // m_keys is destroyed after this body runs, so it stops filtering first; qApp must still exist
    // here.
    qApp->removeEventFilter(&m_keys);
}

void BrowserApplication::start(const QStringList& addresses)
{
    m_registry.restoreSaved();
    // When nothing was restored, one window is opened without a request, so its tab picks its own
    // first address.
    if (m_registry.windows().isEmpty())
        m_registry.openBrowser(std::nullopt);
    m_registry.openIncoming(takeCallbacks(addresses));
}

QStringList BrowserApplication::takeCallbacks(const QStringList& texts)
{
    QStringList rest;
    for (const QString& text : texts) {
        const std::optional<URL> address = URL::parse(text);
        if (!address || !AuthManager::isCallback(*address)) {
            // Text that does not parse is kept too, and its order among the rest is unchanged.
            rest.append(text);
            continue;
        }
        // A callback is left out of the result even when there is no sign-in manager, so it does
        // not reach the registry as a page to open.
        if (m_signIns)
            m_signIns->takeCallback(*address);
    }
    return rest;
}

void BrowserApplication::addressesArrived(const QStringList& addresses)
{
    m_registry.openIncoming(takeCallbacks(addresses));
    if (BrowserTab* tab = m_registry.frontmostTab()) {
        BrowserWindow* window = tab->browserWindow();
        window->show();
        window->raise();
        window->activateWindow();
    }
}

}  // namespace verrin
