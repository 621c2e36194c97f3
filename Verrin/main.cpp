// The program: one per user. A start while the program runs hands its
// addresses to it and ends; otherwise the browser windows open.

#include "Verrin/app/application/AuthSignIn.h"
#include "Verrin/browser/StoredEditing.h"
#include "Verrin/app/application/BrowserApplication.h"
#include "Verrin/app/desktop/DesktopBrowser.h"
#include "Verrin/app/application/IncomingAddresses.h"
#include "Verrin/app/application/LibraryThemes.h"
#include "Verrin/app/application/LaunchTrace.h"
#include "Verrin/app/application/SessionFile.h"
#include "Verrin/app/application/SchemeHandler.h"
#include "Verrin/instance/SingleInstance.h"
#include "Verrin/app/application/SiteIconHistory.h"
#include "Verrin/app/application/ToolkitSettings.h"
#include "Verrin/editing/SecretServiceStore.h"
#include "Verrin/settings/LanguageSetting.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/rendering/ImageCache.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QTimer>

namespace {

// The addresses and files named on the command line, as address texts.
QStringList argumentAddresses(const QStringList& arguments)
{
    QStringList addresses;
    for (const QString& argument : arguments.mid(1))
        if (!argument.startsWith(u'-'))
            addresses.append(verrin::addressTextForArgument(argument, QDir::currentPath()));
    return addresses;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Verrin"_qs);
    QApplication::setApplicationDisplayName(u"Verrin"_qs);
    QApplication::setDesktopFileName(u"verrin"_qs);
    verrin::keepToolkitSettingsPrivate();

    // The language chosen in the settings, before anything is shown or asked for.
    verrin::useChosenLanguage(verrin::Settings::standard());
    const QStringList addresses = argumentAddresses(QApplication::arguments());
    verrin::SingleInstance instance(verrin::SingleInstance::standardSocketPath());
    if (instance.handOver(addresses))
        return 0;
    // Without the socket this program runs on its own; later starts open
    // windows of their own.
    instance.listen();

    std::optional<verrin::SessionFile> session;
    if (verrin::restoresWindows())
        session.emplace();
    // The desktop hands sign-in callbacks to this program by its .desktop
    // file. Its tools are shell scripts that start a dozen processes, which
    // would take the processor from the first page: they wait until that
    // page has long been shown.
    constexpr std::chrono::seconds schemeHandlerDelay{5};
    QTimer::singleShot(schemeHandlerDelay, &application, [] {
        QThreadPool::globalInstance()->start([executable = QCoreApplication::applicationFilePath()] {
            verrin::ensureSchemeHandler(executable);
        });
    });

    verrin::SecretServiceStore keyring;
    verrin::PageSession signInRequests{verrin::PageSession::Options{}};
    verrin::DesktopBrowser webBrowser;
    verrin::AuthManager signIns(keyring, verrin::AuthManager::defaultCredentialsFile(), signInRequests,
        verrin::Settings::standard(), webBrowser);
    verrin::ImageCache& pictures = verrin::ImageCache::shared();
    QObject::connect(&signIns, &verrin::AuthManager::signedOut, &signIns, [&pictures] { pictures.clear(); });
    pictures.setTokenSource([&signIns](const QString& origin) -> std::optional<QString> {
        const verrin::AuthManager::Session state = signIns.tokenForOrigin(origin);
        if (state.kind != verrin::AuthManager::Session::Kind::token)
            return std::nullopt;
        return state.accessToken;
    });
    verrin::AuthSignIn signInService(signIns);

    verrin::LibraryThemes themes(verrin::ThemeLibrary::shared());
    verrin::BrowserServices services = verrin::programServices();
    services.launch = &verrin::processLaunchTrace();
    services.themes = &themes;
    services.signIn = &signInService;
    // Writes go without a cache, so each one reaches the server; the pages'
    // cache forgets a page once it is written.
    verrin::StoredEditing editing(verrin::PageSession::tokenSession(), signInService, {},
        verrin::PageSession::pageSession().cache());
    services.editing = &editing;
    verrin::BrowserApplication browser(std::move(session), instance, services, &signIns);
    browser.start(addresses);
    const int status = QApplication::exec();
    pictures.setTokenSource({});
    // Drafts typed in the last second are written before the program ends.
    if (verrin::DraftStore* drafts = editing.drafts())
        drafts->saveDrafts();
    return status;
}
