#pragma once

// A window on a loopback site that grants edit access: a page on a.test
// that takes PUTs guarded by its ETag, the stores of drafts, undone
// publications and file versions in a temporary folder, and helpers to
// drive the editor as a user does.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/editor/EditorRich.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/SourceWindow.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/StoredEditing.h"
#include "Verrin/editing/DraftStore.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/editing/FileVersions.h"
#include "Verrin/editing/UndoneStore.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/ImageCache.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace verrin::test {

// A page on a.test that takes PUTs guarded by its ETag, each one a new version.
struct EditableSite {
    QByteArray text = "# Field Notes\n\nThe first line.\n";
    int version = 1;
    QList<QByteArray> puts;
    // Runs as each GET arrives, before it is answered.
    std::function<void()> onGet;

    QByteArray etag() const { return "\"v" + QByteArray::number(version) + '"'; }

    QList<test::Route> routes()
    {
        test::Route get{"GET", "/notes.md", std::nullopt, {}, [this](const test::HttpRequest&) {
                            if (onGet)
                                onGet();
                            test::Answer answer = test::textAnswer(text);
                            answer.headers.emplace_back("ETag", etag());
                            answer.headers.emplace_back("Allow", "GET, HEAD, PUT");
                            return answer;
                        }};
        test::Route put{"PUT", "/notes.md", std::nullopt, {}, [this](const test::HttpRequest& request) {
                            puts.append(request.body);
                            test::Answer answer;
                            if (request.header("If-Match") != etag()) {
                                answer.status = 412;
                                return answer;
                            }
                            text = request.body;
                            ++version;
                            answer.status = 204;
                            answer.headers.emplace_back("ETag", etag());
                            return answer;
                        }};
        return {get, put};
    }
};

// The mode a new editing session opens in, as the "editor.rich" setting chooses it.
enum class OpensIn { source, richByDefault };
// The window's clock: the real one, or the rig's, which moves only when told
// (so that a notice's timer never outlives the test).
enum class WindowClock { steady, manual };

struct EditingRig {
    test::BrowserRig browser;
    EditableSite site;
    DraftStore drafts{browser.folder.file(u"drafts.json"_qs)};
    UndoneStore undone{browser.folder.file(u"undone.json"_qs)};
    FileVersionStore versions{browser.folder.file(u"Versions"_qs)};
    StoredEditing editing{*browser.tokens, browser.signIn, {&drafts, &undone, &versions}};
    // The windows' pictures, the page's and the rich editor's, on the rig's sessions.
    ImageCache pictures{*browser.pages, *browser.tokens};
    std::unique_ptr<WindowRegistry> registry;

    explicit EditingRig(OpensIn mode = OpensIn::source, WindowClock clock = WindowClock::steady)
    {
        if (mode == OpensIn::source)
            browser.settings->setValue(QString(EditorState::richSetting), false);
        browser.plainA.setRoutes(site.routes());
        browser.home.setRoutes({{"GET", "/start.md", std::nullopt, test::textAnswer("# Start\n"), {}}});
        browser.settings->setValue(u"homePage"_qs, u"http://home.test/start.md"_qs);
        BrowserServices services = browser.services();
        services.clock = clock == WindowClock::steady ? &Clock::steady() : &browser.clock;
        services.editing = &editing;
        services.imageCache = &pictures;
        registry = std::make_unique<WindowRegistry>(std::nullopt, services);
    }
    ~EditingRig() { registry.reset(); }

    // Publishes with Ctrl+S typed into `text`: the body of the one PUT sent
    // once the editor has closed, none when the editor stayed or the site got
    // no single PUT.
    std::optional<QByteArray> publishWithKeys(BrowserTab& tab, QWidget* text)
    {
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        if (!test::waitUntil([&] { return !tab.model().editor(); }) || site.puts.size() != 1)
            return std::nullopt;
        return site.puts.front();
    }

    BrowserTab* open(const char* address)
    {
        BrowserTab* tab = test::openShownTab(*registry, test::address(QString::fromUtf8(address)), QSize(1100, 760));
        EXPECT_TRUE(test::waitUntil([&] { return tab->model().access().kind == BrowserModel::EditAccess::Kind::granted; }));
        return tab;
    }
};

inline QString pageText(BrowserTab& tab)
{
    return tab.pageView()->textView().toPlainText();
}

// The toolbar follows the editor on the event loop's next turn.
inline bool toolbarEnabled(BrowserTab& tab, ToolbarItem item)
{
    return test::waitUntil([&] { return tab.toolbar()->action(item)->isEnabled(); });
}

// The source windows open, in no particular order.
inline QList<SourceWindow*> sourceWindows()
{
    QList<SourceWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<SourceWindow*>(widget))
            found.append(window);
    return found;
}

// The source windows a test opened, closed when it ends: they are windows
// of their own, which no browser window takes with it.
struct SourceWindowsClosed {
    ~SourceWindowsClosed() { qDeleteAll(sourceWindows()); }
};

// Types at the end of the source editor.
inline void typeAtEnd(EditorSource& source, const QString& text)
{
    source.moveCursor(QTextCursor::End);
    QTest::keyClicks(&source, text);
}

// The rich editor's text view that shows `text`, once the editor has started.
inline DecoratingTextView* richTextShowing(BrowserTab& tab, const QString& text)
{
    DecoratingTextView* found = nullptr;
    test::waitUntil([&] {
        EditorRich* rich = tab.editorView() ? tab.editorView()->rich() : nullptr;
        if (!rich || !rich->component())
            return false;
        for (RichTextView* view : rich->component()->textViews())
            if (view->textView()->toPlainText().contains(text))
                found = view->textView();
        return found != nullptr;
    });
    return found;
}

}  // namespace verrin::test
