/*
 * Checks the question a DesktopElsewhere asks before something is opened in another application,
 * by answering its real dialog. Each test first arms whenAsked, then runs ask() through runTask;
 * the timer fires while the task waits, finds the dialog and acts on it. The arming has to come
 * first, because runTask returns only once the question is settled.
 */
#include "Verrin/app/desktop/DesktopElsewhere.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

const ElsewhereQuestion question{u"This isn't a Markdown page"_qs, u"It is PDF."_qs, u"Open in Viewer"_qs};

// Runs `act` on the question's dialog once it is up.
void whenAsked(const std::function<void(QMessageBox&)>& act)
{
    // The action is copied into the timer's lambda, since whenAsked returns long before it runs.
    QTimer::singleShot(50ms, [act] {
        // The dialog is found among the application's top-level widgets, since ask() hands out no
        // pointer to it. Only a visible box counts, and the first one found ends the search.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return act(*box);
        ADD_FAILURE() << "no question was asked";
    });
}

QPushButton* buttonNamed(QMessageBox& box, const QString& text)
{
    // Matches the exact label. The result is null when no button carries it or when the match is
    // not a push button.
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

}  // namespace

TEST(DesktopElsewhere, TheAnswerIsTheButtonAndTheBox)
{
    QWidget window;
    window.show();
    DesktopElsewhere desktop(&window);

    whenAsked([](QMessageBox& box) {
        EXPECT_EQ(box.text(), question.message);
        EXPECT_EQ(box.informativeText(), question.informativeText);
        // Ticked before the click, because the click ends the question and the box's state goes
        // into the answer.
        box.checkBox()->setChecked(true);
        buttonNamed(box, question.openButton)->click();
    });
    const std::optional<ElsewhereAnswer> opened = runTask(desktop.ask(question));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->open);
    EXPECT_TRUE(opened->dontAskAgain);

    // The box is left unticked here, so a tick remembered from the first question would show up in
    // the second answer.
    whenAsked([](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); });
    const std::optional<ElsewhereAnswer> cancelled = runTask(desktop.ask(question));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->open);
    EXPECT_FALSE(cancelled->dontAskAgain);
}

TEST(DesktopElsewhere, AWindowClosedWhileAskingOpensNothing)
{
    // Held by pointer so that the timer can destroy it in the middle of the question.
    auto window = std::make_unique<QWidget>();
    window->show();
    DesktopElsewhere desktop(window.get());
    // The lambda leaves the dialog alone, which may go together with its window. The task must
    // still finish, with an answer that opens nothing.
    whenAsked([&](QMessageBox&) { window.reset(); });
    const std::optional<ElsewhereAnswer> answer = runTask(desktop.ask(question));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->open);
}
