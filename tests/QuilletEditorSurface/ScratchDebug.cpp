/*
 * Prints how a page with a table looks after typing into its paragraph and after a cut inside the
 * table. Nothing is checked but the window's exposure; the dumps are for reading. Each dump reads
 * the document through a second storage and tells whether its text equals the one the view's own
 * storage holds.
 */
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/RichTextView.h"
#include "QuilletEditor/StorageSerializer.h"
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
using namespace verrin;
// Line separators and paragraph ends become visible marks; the latter keep their line break.
static QString vis(QString s){ s.replace(QChar(0x2028), u"⏎"_qs); s.replace(u'\n', u"¶\n"_qs); return s;}
TEST(Scratch, Table)
{
    MarkdownEditorConfiguration configuration;
    configuration.enabledFeatures = MarkdownFeatureSets::standard();
    MarkdownEditor editor(u"Intro\n\n| a | b |\n|---|---|\n\nOutro"_qs, configuration);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    auto* view = editor.textViews().front()->textView();
    view->setFocus();
    auto dump = [&](const char* what) {
        RichTextStorage fresh(view->document());
        qDebug().noquote() << what << "mirror==fresh" << (fresh.text().string() == view->storage()->text().string())
                           << "\n" << vis(view->storage()->text().string()) << "\n--- md:\n" << editor.markdown();
    };
    dump("start");
    QTextCursor c = view->textCursor();
    // Position 5 is the end of "Intro", making "Introduction".
    c.setPosition(5);
    view->setTextCursor(c);
    QTest::keyClicks(view, u"duction"_qs);
    dump("typed");
    c.setPosition(int(view->storage()->text().string().indexOf(u"| b")));
    c.setPosition(c.position() + 3, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    view->cut();
    QApplication::processEvents();
    dump("cut");
    QString quote = u"> said\n>\n> more\n\n\u200B"_qs;
}
