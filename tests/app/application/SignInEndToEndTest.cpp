// Signing in to a protected page in a running program: the page answers
// 401, discovery finds the site's sign-in, the program registers, the web
// browser (a script here) follows the authorization redirect, the callback
// comes back through a second start's hand-over, the code is exchanged and
// the page is fetched again with the token; it all starts with the "Sign In
// to View" button under the page. Signing out from the menu command ends it.

#include "Verrin/app/application/AuthSignIn.h"
#include "Verrin/app/application/BrowserApplication.h"
#include "Verrin/app/commands/BrowserModelTarget.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/PageButtonOverlay.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/pageview/MarkdownView.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/editing/ScriptedBrowser.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/OAuthServer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using Kind = BrowserModel::EditAccess::Kind;

struct SignInProgram {
    test::TempFolder folder;
    test::OAuthServer site;
    Settings settings{folder.file(u"settings.json"_qs)};
    PageSession pages{PageSession::Options{}};
    PageSession tokenPages{PageSession::Options{}};
    PageSession signInRequests{PageSession::Options{}};
    PageLoader loader{pages, tokenPages};
    MemoryCredentialStore keyring;
    QString socket = folder.file(u"verrin.socket"_qs);
    // The web browser hands the callback to the program as the desktop
    // does: by starting it again with the address.
    test::ScriptedBrowser browser{[this](const URL& callback) {
        secondStarts.append(SingleInstance(socket).handOver({callback.toString()}));
    }};
    QList<bool> secondStarts;
    AuthManager manager{keyring, folder.file(u"credentials.json"_qs), signInRequests, settings, browser};
    AuthSignIn signIn{manager};

    BrowserServices services()
    {
        settings.setValue(u"homePage"_qs, site.address(u"/home.md"_qs));
        BrowserServices services;
        services.loader = &loader;
        services.settings = &settings;
        services.signIn = &signIn;
        return BrowserServices::completed(services);
    }

    QList<QByteArray> pageAuthorizations() const
    {
        QList<QByteArray> sent;
        for (const test::HttpRequest& request : const_cast<test::OAuthServer&>(site).server().requests()) {
            if (request.path() == "/private.md")
                sent.append(request.header("Authorization").value_or(QByteArray("none")));
        }
        return sent;
    }
};

TEST(SignInEndToEnd, AProtectedPageSignsInThroughTheBrowserAndOutFromTheMenu)
{
    SignInProgram program;
    SingleInstance instance(program.socket);
    ASSERT_TRUE(instance.listen());
    BrowserApplication application(std::nullopt, instance, program.services(), &program.manager);
    const QString page = program.site.address(u"/private.md"_qs);
    application.start({page});
    WindowRegistry& registry = application.registry();
    ASSERT_TRUE(test::waitUntil([&] { return registry.tabs().size() == 1 && registry.tabs().front()->model().page(); }));
    BrowserModel& model = registry.tabs().front()->model();
    ASSERT_TRUE(test::waitUntil([&] { return model.page() && model.page()->status == 401; }));
    ASSERT_TRUE(test::waitUntil([&] { return model.access().kind == Kind::signInAvailable; }));

    // The button under the private page signs in.
    BrowserTab& tab = *registry.tabs().front();
    auto* button = tab.pageView()->findChild<PageButtonOverlay*>();
    ASSERT_TRUE(button);
    ASSERT_TRUE(test::waitUntil([&] { return button->isVisible(); }));
    EXPECT_EQ(button->text(), u"Sign In to View");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return model.page() && model.page()->status == 200; }));
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(program.secondStarts, QList<bool>{true});
    EXPECT_EQ(model.page()->source, QString::fromUtf8(test::OAuthServer::privateText));
    EXPECT_EQ(model.access(), (BrowserModel::EditAccess{Kind::granted, u"ada"_qs}));
    EXPECT_FALSE(model.alert());
    const Credential credential = *program.manager.credential(program.site.origin());
    EXPECT_EQ(program.pageAuthorizations().last(), "Bearer " + credential.accessToken.toUtf8());
    // The callback opened no tab and is nowhere in the window's state.
    EXPECT_EQ(registry.tabs().size(), 1);
    EXPECT_EQ(model.url().toString(), page);

    // The credential is in the keyring: a program started again finds it.
    test::ScriptedBrowser unused;
    AuthManager restarted(program.keyring, program.folder.file(u"credentials.json"_qs), program.signInRequests,
        program.settings, unused);
    EXPECT_EQ(restarted.credential(program.site.origin()), credential);

    // The menu command signs out; the page is private again, with its button.
    BrowserModelTarget target(model, nullptr, {});
    target.perform(Command::signOut);
    ASSERT_TRUE(test::waitUntil([&] { return model.page() && model.page()->status == 401; }));
    EXPECT_FALSE(program.manager.credential(program.site.origin()));
    EXPECT_TRUE(program.keyring.secrets.isEmpty());
    EXPECT_EQ(program.pageAuthorizations().last(), "none");
    ASSERT_TRUE(test::waitUntil([&] { return model.access().kind == Kind::signInAvailable; }));
    EXPECT_TRUE(test::waitUntil([&] { return button->isVisible(); }));
    for (BrowserTab* each : registry.tabs())
        test::waitForLoad(each->model());
    // The reload's held click and the transfers ended on the way finish.
    QTest::qWait(300);
}

}  // namespace
}  // namespace verrin
