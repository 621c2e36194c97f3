#pragma once

// Stand-ins for what a browser model talks to: a clock the test advances,
// a window host, the sign-in and editing services, an editor, and a rig of
// loopback servers reached through a proxy under test host names.

#include "Verrin/browser/BrowserHost.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/BrowserServices.h"
#include "Verrin/browser/Clock.h"
#include "Verrin/browser/FollowDesktop.h"
#include "Verrin/browser/SiteFiles.h"
#include "Verrin/loading/sitesettings/SessionSiteFetcher.h"
#include "Verrin/loading/pages/OpenElsewhere.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "tests/support/Addresses.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCertificate.h"

#include <QHash>

#include <optional>

#include <coroutine>
#include <memory>
#include <vector>

namespace verrin::test {

// Time moves only when the test says so. Sleepers still waiting when the
// clock goes are woken, so that no coroutine is left suspended.
class ManualClock final : public Clock {
public:
    ~ManualClock() override;
    Instant now() const override { return m_now; }
    QCoro::Task<> sleep(Duration duration) override;
    // Moves time on and wakes the sleepers whose time has come, earliest first.
    void advance(Duration duration);
    int sleepers() const { return int(m_sleepers.size()); }

private:
    struct Sleeper {
        Instant deadline;
        std::coroutine_handle<> handle;
    };
    struct Awaiter;

    Instant m_now{std::chrono::hours(1)};
    std::vector<Sleeper> m_sleepers;
};

// A desktop that answers every question with `answer` and records what it opened.
class FakeDesktop final : public ElsewhereDesktop {
public:
    ElsewhereAnswer answer;
    QList<ElsewhereQuestion> questions;
    QList<URL> opened;

    QCoro::Task<std::optional<QString>> applicationName(URL) override { co_return u"Viewer"_qs; }
    void open(const URL& target) override { opened.append(target); }
    QCoro::Task<ElsewhereAnswer> ask(ElsewhereQuestion question) override;
};

// A desktop with the feed readers a test gives; it records what it opened
// and copied, and opens only with the applications it is told take addresses.
class FakeFollowDesktop final : public FollowDesktop {
public:
    QStringList readers;
    // Schemes the desktop's own choices open.
    QStringList openedSchemes;
    // Applications that start when asked to.
    QStringList working;
    QList<std::pair<URL, std::optional<QString>>> opened;
    QStringList copied;

    QStringList feedReaderApps() override { return readers; }
    bool hasAppToOpen(const URL& address) override { return openedSchemes.contains(address.scheme.value_or(QString())); }
    bool open(const URL& address, const std::optional<QString>& app) override
    {
        opened.append({address, app});
        return app ? working.contains(*app) : hasAppToOpen(address);
    }
    void copy(const QString& text) override { copied.append(text); }
};

class FakeHost final : public BrowserHost {
public:
    std::optional<int> offset;
    int undoRemovals = 0;
    QList<URL> opened;
    FakeDesktop desktop;
    FakeFollowDesktop follow;

    std::optional<int> readingOffset() const override { return offset; }
    void removeUndoActions() override
    {
        ++undoRemovals;
        undoName.clear();
        undo = {};
        undoApplies = {};
    }
    // The undo action the window holds, if any, and whether it applies.
    QString undoName;
    std::function<void()> undo;
    std::function<bool()> undoApplies;
    void registerUndoAction(const QString& name, std::function<void()> action, std::function<bool()> applies) override
    {
        undoName = name;
        undo = std::move(action);
        undoApplies = std::move(applies);
    }
    void openExternally(const URL& address) override { opened.append(address); }
    ElsewhereDesktop* elsewhereDesktop() override { return &desktop; }
    FollowDesktop* followDesktop() override { return &follow; }
};

class FakeSignIn final : public SignInService {
public:
    QHash<QString, Session> sessions;
    // What the next refreshes give, in turn; none once they run out.
    QList<std::optional<QString>> refreshes;
    QList<std::pair<QString, bool>> tokenRequests;
    QStringList signedOutOrigins;
    int changes = 0;

    Session session(const QString& originKey) const override { return sessions.value(originKey, SignedOut{}); }
    int sessionChanges() const override { return changes; }
    QCoro::Task<std::optional<QString>> validToken(QString originKey, bool force) override;
    void signOut(const QString& originKey) override;
    std::optional<QString> userName(const QString&) const override { return std::nullopt; }
};

class FakeEditing final : public EditingService {
public:
    // What publishing answers: an error message, or none for success.
    std::optional<QString> publishError;
    int publications = 0;
    QList<URL> removedDrafts;

    void removeDraft(const URL& address) override { removedDrafts.append(address); }
    // Counts the write and fails it with `publishError` when that is set.
    QCoro::Task<std::optional<QString>> writePage(
        QString text, URL address, PageWriter::Condition condition, URL page) override;
};

class FakeAudio final : public AudioService {
public:
    QList<URL> played;
    void play(const BrowserModel&, const URL& audio) override { played.append(audio); }
};

// An editing session of the page at `address`, loaded with `loaded` and
// holding `typed` (the loaded text when none), with settings of its own.
std::shared_ptr<EditorState> testEditor(const URL& address = {}, const QString& loaded = {},
    const std::optional<QString>& typed = std::nullopt, bool isNew = false);

// The address of `path` on the plain a.test server.
URL pageAt(const QString& path);

// Plain and secure loopback servers for a.test and b.test and a plain one
// for home.test, where the maker's home page lives in tests.
struct BrowserRig {
    // Declared first, so that they outlive the loads that the network
    // sessions end as they go.
    ManualClock clock;
    FakeSignIn signIn;
    FakeEditing editing;
    FakeAudio audio;
    FakeHost host;
    TempFolder folder;
    TestCertificate certificate;
    LoopbackServer plainA;
    LoopbackServer secureA{{}, certificate};
    LoopbackServer plainB;
    LoopbackServer home;
    LoopbackProxy proxy;
    std::optional<PageLoader> loader;
    std::unique_ptr<PageSession> pages;
    std::unique_ptr<PageSession> tokens;
    std::unique_ptr<Settings> settings;
    // None: the models read no site files.
    SiteService* site = nullptr;
    // None: the models use `editing`.
    EditingService* editingService = nullptr;

    BrowserRig();
    // Runs the loop a moment, so that the loads the models cancelled as
    // they went end before the sessions go.
    ~BrowserRig();
    BrowserServices services();
    // A model for `first`, started at once, with the rig's host.
    std::unique_ptr<BrowserModel> model(const QString& first = u"about:blank"_qs);
};

// Site settings files and tables of contents read through a rig's page
// session; a rig whose `site` points here has its models read them.
struct RigSiteFiles {
    explicit RigSiteFiles(BrowserRig& rig) : fetcher(*rig.pages) { rig.site = &files; }

    SessionSiteFetcher fetcher;
    SiteSettings settings{fetcher};
    SiteTOCs tocs{fetcher};
    SiteFiles files{tocs, settings};
};

// Waits until the model's phase is no longer loading and no load is pending.
bool waitForLoad(BrowserModel& model);

}  // namespace verrin::test
