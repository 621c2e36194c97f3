/*
 * Checks that dialogs and source windows follow the properties of a browser model. A test sets a
 * property, looks at what WindowDialogs has put up, then closes it or clears the property and
 * checks that the two agree again. The model and the parent widget have to exist before the
 * dialogs, which are built on both. Sheets and questions are looked up through the dialogs after
 * each change, while source windows are taken over by the test that opened them.
 */
#include "Verrin/app/window/WindowDialogs.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/SourceWindowTextView.h"
#include "Verrin/app/editor/SourceWindow.h"
#include "Verrin/browser/BrowserModel.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// The order of the members counts: the dialogs take references to the model and the window, so
// they are declared last, built last and destroyed first.
struct DialogsRig {
    test::BrowserRig browser;
    std::unique_ptr<BrowserModel> model = browser.model();
    QWidget window;
    WindowDialogs dialogs{*model, window};

    DialogsRig()
    {
        window.resize(800, 600);
        window.show();
    }
};

// Takes three sheets through both directions: the property brings the sheet up, and closing the
// sheet by Escape, reject or accept resets the property.
TEST(WindowDialogs, EachSheetShowsWhileItsPropertyIsSetAndPutsItBackWhenClosed)
{
    DialogsRig rig;
    BrowserModel& model = *rig.model;

    model.setIsCreatingPage(true);
    ASSERT_TRUE(rig.dialogs.newPageSheet());
    EXPECT_EQ(rig.dialogs.newPageSheet()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(rig.dialogs.newPageSheet()->isVisible());
    // Escape must have taken effect by the time keyClick returns: the property is false again and
    // the dialogs no longer hand out a sheet.
    QTest::keyClick(rig.dialogs.newPageSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model.isCreatingPage());
    EXPECT_FALSE(rig.dialogs.newPageSheet());

    // An empty text is words all the same: the sheet shows.
    model.setLinkingWords(QString());
    ASSERT_TRUE(rig.dialogs.linkSheet());
    EXPECT_EQ(rig.dialogs.linkSheet()->windowModality(), Qt::WindowModal);
    // The model clearing the property closes the sheet.
    model.setLinkingWords(std::nullopt);
    EXPECT_FALSE(rig.dialogs.linkSheet());
    // Setting words after a clear has to bring up a sheet once more. This time the sheet is the
    // one to close, and the property must fall back to nullopt rather than to an empty string,
    // which would count as words.
    model.setLinkingWords(u"again"_qs);
    ASSERT_TRUE(rig.dialogs.linkSheet());
    rig.dialogs.linkSheet()->reject();
    EXPECT_EQ(model.linkingWords(), std::nullopt);

    // A page that is not a local file has no versions.
    model.setIsShowingVersions(true);
    ASSERT_TRUE(rig.dialogs.versionsSheet());
    EXPECT_TRUE(rig.dialogs.versionsSheet()->versions().isEmpty());
    // Accepting counts as closing too, so the property is reset just as it is by a rejection.
    rig.dialogs.versionsSheet()->accept();
    EXPECT_FALSE(model.isShowingVersions());
}

// Cancel has to clear the pending change without publishing, for undo as well as redo.
TEST(WindowDialogs, CancellingAPublicationQuestionChangesNothingElse)
{
    DialogsRig rig;
    BrowserModel& model = *rig.model;
    const struct {
        BrowserModel::PublicationChange change;
        const char* title;
    } cases[] = {
        {BrowserModel::PublicationChange::undo, "Undo Publish?"},
        {BrowserModel::PublicationChange::redo, "Redo Publish?"},
    };
    // Both rows share one rig, so the second question also shows that cancelling the first left
    // the model ready for another.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        model.setPendingPublicationChange(test.change);
        ASSERT_TRUE(rig.dialogs.publicationQuestion());
        QMessageBox& question = *rig.dialogs.publicationQuestion();
        EXPECT_EQ(question.windowModality(), Qt::WindowModal);
        EXPECT_EQ(question.windowTitle(), QString::fromUtf8(test.title));
        question.button(QMessageBox::Cancel)->click();
        EXPECT_EQ(model.pendingPublicationChange(), std::nullopt);
        EXPECT_EQ(rig.browser.editing.publications, 0);
    }
}

TEST(WindowDialogs, AKeptVersionOpensInAWindowOfItsOwnOnlyWhenItChangesAndGoesOnceShown)
{
    // The parts are set up by hand instead of through DialogsRig, because the property must
    // already hold a value when WindowDialogs is constructed.
    test::BrowserRig browser;
    std::unique_ptr<BrowserModel> model = browser.model();
    const SourceRequest kept{QUuid::createUuid(), test::address(u"http://a.test/page.md"_qs), u"Page"_qs,
        u"# Kept\n"_qs, u"text/markdown"_qs, 7, std::nullopt};
    model->setKeptVersionToShow(kept);
    QWidget window;
    WindowDialogs dialogs(*model, window);
    // Already set when the window came: nothing opens.
    EXPECT_FALSE(dialogs.keptVersionWindow());

    // The property still holds this request, so it is cleared first. Setting it again is then a
    // real change, from nothing to the request, and that opens the window.
    model->setKeptVersionToShow(std::nullopt);
    model->setKeptVersionToShow(kept);
    ASSERT_TRUE(dialogs.keptVersionWindow());
    // The test takes ownership of the window here. Being declared last, it is destroyed before the
    // dialogs and the model.
    const std::unique_ptr<SourceWindow> opened(dialogs.keptVersionWindow());
    EXPECT_EQ(opened->request(), kept);
    EXPECT_EQ(model->keptVersionToShow(), kept) << "kept until its window was on screen";
    // The property is cleared on showing, not on opening, so the test waits for the window to
    // report that it was shown before checking for nullopt.
    ASSERT_TRUE(test::waitUntil([&] { return opened->wasShown(); }));
    EXPECT_EQ(model->keptVersionToShow(), std::nullopt);
    EXPECT_EQ(model->sourceToShow(), std::nullopt);
}

TEST(WindowDialogs, ASourceToShowOpensOneWindow)
{
    test::BrowserRig browser;
    std::unique_ptr<BrowserModel> model = browser.model();
    QWidget window;
    WindowDialogs dialogs(*model, window);
    const SourceRequest request{QUuid::createUuid(), test::address(u"file:///notes.md"_qs), u"Notes \u2014 10:00"_qs,
        u"# Notes\n"_qs, u"text/markdown"_qs, 8, std::nullopt};
    // Unlike a kept version, a source request is already cleared when the setter returns, so the
    // window has to be found among the application's top-level widgets.
    model->setSourceToShow(request);
    EXPECT_EQ(model->sourceToShow(), std::nullopt);
    // Only the windows of this request count: earlier tests in the same
    // process may have left source windows of their own.
    QList<SourceWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* source = qobject_cast<SourceWindow*>(widget); source && source->request() == request)
            windows.append(source);
    // An assertion rather than an expectation, because the first entry is taken right after it.
    ASSERT_EQ(windows.size(), 1);
    const std::unique_ptr<SourceWindow> opened(windows[0]);
    // The request's title is put in curly quotes after "Source of".
    EXPECT_EQ(opened->windowTitle(), u"Source of \u201CNotes \u2014 10:00\u201D"_qs);
    EXPECT_EQ(opened->text()->toPlainText(), request.source);
    EXPECT_TRUE(opened->text()->isReadOnly());
}

}  // namespace
}  // namespace verrin
