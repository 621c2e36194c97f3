/*
 * Checks how the desktop's default applications are found, named and started, against a throwaway
 * XDG tree in place of the machine's own settings. The fixture writes mimeapps.list and the
 * .desktop files, then points the environment at them; the tests ask through free functions, a
 * button, a DesktopElsewhere or an AppSettingsHost, some after adding entries of their own. The
 * environment is shared by the whole process, so its old values are saved before the first change
 * and put back after each test. The ExecLines test stands apart: it splits strings and needs no
 * tree.
 */
#include "Verrin/app/application/AppSettingsHost.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/desktop/DefaultApplications.h"
#include "Verrin/app/desktop/DesktopElsewhere.h"
#include "Verrin/app/window/OpenHTMLPageButton.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

// A desktop of its own: an XDG tree whose mimeapps.list names a fake browser
// and a fake PDF viewer, each with its .desktop file.
class DefaultApplicationsTest : public testing::Test {
protected:
    // The order matters: the files come first, then the old environment is saved, and only then is
    // it changed. A skip leaves before anything is saved; TearDown still runs then, finds m_saved
    // empty and changes nothing.
    void SetUp() override
    {
        // Searched on PATH, which the fixture leaves alone, so the real xdg tools run against the
        // fake tree.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            GTEST_SKIP() << "xdg-utils is not installed";
        QDir(m_tree.path()).mkpath(QStringLiteral("data/applications"));
        QDir(m_tree.path()).mkpath(QStringLiteral("config"));
        // The system's content types, but none of its applications.
        QDir(m_tree.path()).mkpath(QStringLiteral("shared"));
        // A link to the system's MIME database lets files such as paper.pdf get their real content
        // type. Only this folder is linked, so the applications installed under /usr/share stay
        // out of sight.
        QFile::link(QStringLiteral("/usr/share/mime"), m_tree.file(QStringLiteral("shared/mime")));
        // text/plain names an entry that is not written below; it stands for a handler that was
        // uninstalled but is still listed.
        m_tree.write(QStringLiteral("config/mimeapps.list"),
            "[Default Applications]\n"
            "x-scheme-handler/https=fake-browser.desktop\n"
            "x-scheme-handler/http=fake-browser.desktop\n"
            "application/pdf=fake-viewer.desktop\n"
            "text/plain=missing.desktop\n");
        // The plain Name= sits between two decoys: a translated Name[de]= before it and the Name=
        // of an action group after it. A reader that took the first or the last name in the file
        // would get the wrong one.
        m_tree.write(QStringLiteral("data/applications/fake-browser.desktop"),
            "[Desktop Entry]\nType=Application\nName[de]=Falscher Browser\nName=Fake Browser\n"
            "Exec=true %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n"
            "[Desktop Action window]\nName=New Window\n");
        // Here the action group comes first and the real key has spaces around its equals sign, so
        // the reader has to track groups and trim both sides.
        m_tree.write(QStringLiteral("data/applications/fake-viewer.desktop"),
            "[Desktop Action open]\nName=Not this one\n"
            "[Desktop Entry]\nType=Application\nName = Fake Viewer\nExec=true %f\nMimeType=application/pdf;\n");
        // All eight variables are saved, including those that are only unset below, because each
        // has to be restored.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER"})
            m_saved.append({name, qgetenv(name)});
        // HOME moves too, so that anything falling back to a path below the home folder stays
        // inside the tree.
        qputenv("HOME", m_tree.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_tree.file(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_tree.file(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", m_tree.file(QStringLiteral("shared")).toUtf8());
        // The fixture creates no folder of this name. Leaving the variable unset would bring back
        // the standard default, /etc/xdg.
        qputenv("XDG_CONFIG_DIRS", m_tree.file(QStringLiteral("none")).toUtf8());
        // These can steer the xdg tools to one desktop's own settings or to a browser named
        // directly, past the mimeapps.list written above.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER"})
            qunsetenv(name);
    }
    void TearDown() override
    {
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Only the first is unset again; an empty value is put back as
        // empty.
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    test::TempFolder m_tree;
    // The names are string literals, so keeping the bare pointers is fine; a null value means the
    // variable was not set.
    QList<std::pair<const char*, QByteArray>> m_saved;
};

TEST_F(DefaultApplicationsTest, NamesTheDesktopsApplications)
{
    // Asked patiently: what is named does not depend on the wait, and a busy
    // machine takes seconds for the programs xdg-settings starts.
    const auto patient = ToolWait::patient;
    // One scheme is asked for the ID and the other for the name, so both handler lines of
    // mimeapps.list are used.
    EXPECT_EQ(defaultApplicationID(address("https://example.com/"), patient), QStringLiteral("fake-browser.desktop"));
    EXPECT_EQ(defaultApplicationName(address("http://example.com/"), patient), QStringLiteral("Fake Browser"));

    const QString pdf = m_tree.write(QStringLiteral("paper.pdf"), "%PDF-1.4\n");
    EXPECT_EQ(defaultApplicationName(*urlFromQUrl(QUrl::fromLocalFile(pdf)), patient), QStringLiteral("Fake Viewer"));

    // No handler, or a handler whose .desktop file is gone.
    EXPECT_FALSE(defaultApplicationID(address("mailto:a@example.com")));
    // The type resolves to text/plain, whose handler is listed but has no .desktop file, so a
    // listed name alone does not count as an application.
    const QString text = m_tree.write(QStringLiteral("notes.txt"), "plain");
    EXPECT_FALSE(hasAppToOpen(*urlFromQUrl(QUrl::fromLocalFile(text))));
    EXPECT_FALSE(openElsewhere(address("mailto:a@example.com")));
}

TEST_F(DefaultApplicationsTest, TheBrowsersNameArrivesWithoutHoldingTheWindowUp)
{
    // The button asks on a worker thread and names the browser once the
    // answer is in; the test's loop fails if the GUI thread waits for it.
    test::FakeDesktop desktop;
    OpenHTMLPageButton button(desktop);
    button.setPage(address("https://a.test/page.html"));
    // The name comes in from the worker thread, so the label has to be waited for while events
    // run.
    ASSERT_TRUE(test::waitUntil([&] { return button.text() == QStringLiteral("Open in Fake Browser"); }));
    EXPECT_EQ(defaultBrowserName(), QStringLiteral("Fake Browser"));
    // No wait this time: the label must still carry the name right after the page changes, without
    // falling back to a nameless one.
    button.setPage(address("https://a.test/other.html"));
    EXPECT_EQ(button.text(), QStringLiteral("Open in Fake Browser"));
}

TEST_F(DefaultApplicationsTest, TheOfferToOpenElsewhereNamesTheApplicationWithoutHoldingTheWindowUp)
{
    // The desktop's answer takes helper programs; the test's loop fails if
    // the GUI thread waits for them.
    DesktopElsewhere desktop(nullptr);
    const QString pdf = m_tree.write(QStringLiteral("paper.pdf"), "%PDF-1.4\n");
    EXPECT_EQ(test::runTask(desktop.applicationName(*urlFromQUrl(QUrl::fromLocalFile(pdf)))),
        QStringLiteral("Fake Viewer"));
    // There are two levels of optional: the outer one says the task finished, the inner one holds
    // the name. An address without a handler gives a finished task with no name.
    const auto none = test::runTask(desktop.applicationName(address("mailto:a@example.com")));
    ASSERT_TRUE(none) << "the answer came";
    EXPECT_FALSE(*none) << "nothing opens mail here";
}

TEST_F(DefaultApplicationsTest, DesktopEntryNamesStayInsideTheApplicationFolders)
{
    EXPECT_EQ(desktopEntryName(QStringLiteral("fake-viewer.desktop")), QStringLiteral("Fake Viewer"));
    EXPECT_FALSE(desktopEntryName(QStringLiteral("../config/mimeapps.list")));
    EXPECT_FALSE(desktopEntryName(QStringLiteral("absent.desktop")));
}

// A feed reader started from its Exec= line gets the follow address as one
// argument, whatever the address holds: no shell ever reads it.
TEST_F(DefaultApplicationsTest, AFeedReaderGetsTheAddressAsOneArgument)
{
    const QString output = m_tree.file(QStringLiteral("arguments.txt"));
    // The script writes to a side file and renames it when done, so the output path appears only
    // with its full content and the wait below cannot read half of it.
    const QString script = m_tree.write(QStringLiteral("reader.sh"),
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\" && mv \"$0.part\" "
        + output.toUtf8() + "\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program path is quoted in Exec=, so it stays one word even if the temporary folder's
    // path holds a space.
    m_tree.write(QStringLiteral("data/applications/reader.desktop"),
        "[Desktop Entry]\nType=Application\nName=Reader\nExec=\"" + script.toUtf8()
            + "\" --subscribe %u --name=%c\nMimeType=x-scheme-handler/feed;\n");
    // The address carries &, ;, $( and ), which a shell would split at or run.
    const URL feed = address("feed:https://example.com/feed.xml?a=1&b=$(touch%20pwned);x");
    ASSERT_TRUE(openWithApplication(feed, QStringLiteral("reader.desktop")));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(output); }));
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The script prints one argument per line. %u becomes the whole address, and %c is replaced by
    // nothing, which leaves --name= standing.
    EXPECT_EQ(QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("--subscribe"), feed.toString(), QStringLiteral("--name=")}));
    EXPECT_FALSE(QFile::exists(m_tree.file(QStringLiteral("pwned"))));
    EXPECT_FALSE(openWithApplication(feed, QStringLiteral("absent.desktop")));
    // This path does lead back to the reader.desktop written above, so the refusal comes from the
    // form of the name and not from a missing file.
    EXPECT_FALSE(openWithApplication(feed, QStringLiteral("../applications/reader.desktop")));
}

TEST(ExecLines, AreSplitAsTheDesktopEntryRulesSay)
{
    // The space shows that the address goes in after the line is split: it must remain one
    // argument.
    const QString address = QStringLiteral("feed://example.com/a b");
    // Each line is paired with its arguments, or with nullopt where it must be refused. For
    // example, \$HOME inside quotes becomes the plain text $HOME, %i and %k vanish, and of %u %U
    // only the first is filled. Refused are a line with no place for the address, one that offers
    // only %f, an unclosed quote and an empty line. In "%k %u" the %k yields nothing, which would
    // move the address into the program's place.
    const std::pair<const char16_t*, std::optional<QStringList>> cases[] = {
        {u"reader %u", QStringList{u"reader"_qs, address}},
        {u"reader %U --flag", QStringList{u"reader"_qs, address, u"--flag"_qs}},
        {u"  reader   --add   %u  ", QStringList{u"reader"_qs, u"--add"_qs, address}},
        {u"\"/opt/My Reader/bin\" %u", QStringList{u"/opt/My Reader/bin"_qs, address}},
        {u"reader \"quoted \\\"inner\\\" \\$HOME\" %u", QStringList{u"reader"_qs, u"quoted \"inner\" $HOME"_qs, address}},
        {u"reader --icon %i %k %u", QStringList{u"reader"_qs, u"--icon"_qs, address}},
        {u"reader 100%% %u", QStringList{u"reader"_qs, u"100%"_qs, address}},
        {u"reader %u %U", QStringList{u"reader"_qs, address}},
        {u"reader %f", std::nullopt},
        {u"reader", std::nullopt},
        {u"reader \"unclosed %u", std::nullopt},
        {u"", std::nullopt},
        // The address never becomes the program.
        {u"%u", std::nullopt},
        {u"%k %u", std::nullopt},
    };
    for (const auto& [exec, expected] : cases)
        EXPECT_EQ(execArguments(QString::fromUtf16(exec), address), expected) << QString::fromUtf16(exec).toStdString();
}

}  // namespace
}  // namespace verrin

namespace verrin {
namespace {

// The desktop's feed readers as the Follow setting lists them: the default
// for feed: links first, then every application declaring a feed type, this
// program left out; names and icons from their .desktop files.
TEST_F(DefaultApplicationsTest, FeedReadersFromTheDesktopFiles)
{
    // Replaces the fixture's list. The default sorts last by name, so finding it first below
    // cannot come from alphabetical order.
    m_tree.write(QStringLiteral("config/mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/feed=zz-reader.desktop\n");
    m_tree.write(QStringLiteral("data/applications/aa-feeds.desktop"),
        "[Desktop Entry]\nType=Application\nName=AA Feeds\nIcon=/opt/aa/icon.png\nExec=true %u\n"
        "MimeType=application/rss+xml;text/html;\n");
    m_tree.write(QStringLiteral("data/applications/zz-reader.desktop"),
        "[Desktop Entry]\nType=Application\nName=ZZ Reader\nIcon=zz-reader\nExec=true %u\n"
        "MimeType=x-scheme-handler/feed;\n");
    // Declares a feed type as the others do, so only the rule that leaves this program out keeps
    // it from the list.
    m_tree.write(QStringLiteral("data/applications/verrin.desktop"),
        "[Desktop Entry]\nType=Application\nName=Verrin\nExec=true %u\nMimeType=application/atom+xml;\n");
    // Declared before the host that is built on it, and therefore destroyed after it.
    WindowRegistry registry;
    AppSettingsHost host(registry);
    EXPECT_EQ(host.feedReaderApps(), (QStringList{u"zz-reader.desktop"_qs, u"aa-feeds.desktop"_qs}));
    EXPECT_EQ(host.appName(u"aa-feeds.desktop"_qs), u"AA Feeds");
    // Icon= may hold a path or a theme icon's name; both come back just as written.
    EXPECT_EQ(desktopEntryIcon(u"aa-feeds.desktop"_qs), u"/opt/aa/icon.png");
    EXPECT_EQ(desktopEntryIcon(u"zz-reader.desktop"_qs), u"zz-reader");
    EXPECT_TRUE(host.isAppInstalled(u"zz-reader.desktop"_qs));
    EXPECT_FALSE(host.isAppInstalled(u"gone.desktop"_qs));
    EXPECT_FALSE(host.isAppInstalled(u"../zz-reader.desktop"_qs));
}

}  // namespace
}  // namespace verrin
