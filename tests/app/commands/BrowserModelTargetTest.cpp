/*
 * Checks that a command target reports its browser model's state and carries out commands on it.
 * State flows from the model's setters through the target's change signal into a snapshot, which
 * the free functions for enabling and titling commands then read. Commands flow the other way:
 * some change the model, and the others come out through a callback that the fixture records in a
 * list.
 */
#include "Verrin/app/commands/BrowserModelState.h"
#include "Verrin/app/commands/BrowserModelTarget.h"
#include "base/Settings.h"
#include "tests/browser/SettingsOnlyServices.h"
#include "tests/support/Addresses.h"
#include "tests/support/TempFolder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

class BrowserModelTargetTest : public testing::Test {
protected:
    BrowserServices services() { return test::settingsOnlyServices(settings); }

    test::TempFolder folder;
    // Members are built in the order declared, so the settings must stand above the model, whose
    // initializer calls services() and so uses them.
    Settings settings{folder.file(QStringLiteral("settings.json"))};
    // Deferred, so that nothing is loaded.
    BrowserModel model{address("https://notes.test/a/page.md"), BrowserModel::Defer::everything, services()};
    std::vector<Command> windowCommands;
    // The callback writes to the list above, which is declared first so that it outlives the
    // target.
    BrowserModelTarget target{model, nullptr, [this](Command command) { windowCommands.push_back(command); }};
};

TEST_F(BrowserModelTargetTest, StateFollowsTheModel)
{
    QSignalSpy changed(&target, &CommandTarget::commandStateChanged);
    EXPECT_TRUE(target.commandState().backStack.isEmpty());
    // The page lies in the folder /a/, so there is a page above it even with no history behind it.
    EXPECT_TRUE(target.commandState().hasEnclosingPage);

    model.setBackStack({{address("https://notes.test/"), QStringLiteral("Notes"), 0, std::nullopt}});
    model.setAccess({BrowserModel::EditAccess::Kind::granted, QStringLiteral("ada")});
    model.setPhase(BrowserModel::Phase::failed(QStringLiteral("HTTP 500")));
    model.setShowsDevTools(true);
    // Four setters each brought a new value, so the signal came four times, once for each.
    EXPECT_EQ(changed.size(), 4);
    // An equal value changes nothing.
    model.setShowsDevTools(true);
    EXPECT_EQ(changed.size(), 4);

    const BrowserState state = target.commandState();
    ASSERT_EQ(state.backStack.size(), 1);
    EXPECT_EQ(state.backStack[0].title, QStringLiteral("Notes"));
    EXPECT_TRUE(isGranted(state.access));
    EXPECT_EQ(state.phase.message, QStringLiteral("HTTP 500"));
    EXPECT_TRUE(state.showsDevTools);
    EXPECT_TRUE(commandEnabled(Command::back, {state, {}}));
}

TEST_F(BrowserModelTargetTest, ReadingTrailLeadsOn)
{
    Trail trail;
    trail.from = address("https://notes.test/");
    trail.title = QStringLiteral("Field Notes");
    trail.links = {address("https://notes.test/1"), address("https://notes.test/2")};
    // Index 0 is the first of two links: one follows it and none comes before.
    trail.index = 0;
    model.setTrail(trail);
    BrowserState state = target.commandState();
    EXPECT_EQ(state.sequenceTitle, QStringLiteral("Field Notes"));
    EXPECT_TRUE(state.canGoNextInTrail);
    EXPECT_FALSE(state.canGoPreviousInTrail);
    EXPECT_EQ(commandTitle(Command::nextInSequence, {state, {}}), QStringLiteral("Next in “Field Notes”"));
}

TEST_F(BrowserModelTargetTest, CommandsReachTheModelOrTheWindow)
{
    target.perform(Command::openLocation);
    target.perform(Command::openLocation);
    // Requests are counted rather than flagged, so asking twice gives 2 and the repeat is not
    // lost.
    EXPECT_EQ(model.focusAddressRequest(), 2);
    target.perform(Command::signIn);
    EXPECT_EQ(model.signInRequest(), 1);
    target.perform(Command::toggleDevTools);
    EXPECT_TRUE(model.showsDevTools());
    target.perform(Command::newPageOnSite);
    EXPECT_TRUE(model.isCreatingPage());
    target.perform(Command::versions);
    EXPECT_TRUE(model.isShowingVersions());

    target.perform(Command::openFile);
    target.perform(Command::print);
    // Comparing the whole list also proves that none of the six earlier calls reached the window.
    EXPECT_EQ(windowCommands, (std::vector<Command>{Command::openFile, Command::print}));
}

}  // namespace
}  // namespace verrin
