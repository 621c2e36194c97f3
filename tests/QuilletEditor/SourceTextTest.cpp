// The stored text of a source editor under a real QTextDocument: edits typed
// with a text cursor, the document's own undo and redo, formats and a
// highlighter, each change fed in as the document reports it; the stored
// bytes keep every line ending and no-break space not typed over.

#include "QuilletEditor/SourceText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace verrin;

namespace {

// Line endings and no-break spaces spelt out, so that a failure shows them.
std::string visible(const QString& text)
{
    QString shown = text;
    shown.replace(u'\r', u"\\r"_qs).replace(u'\n', u"\\n"_qs).replace(QChar(0xA0), u"<nbsp>"_qs);
    return shown.toStdString();
}

// A document showing a SourceText, every change it reports fed in.
struct Page {
    SourceText source;
    QTextDocument document;
    int changes = 0;

    explicit Page(const QString& text) : source(text)
    {
        document.documentLayout();  // The document reports changes only once it has a layout.
        document.setPlainText(source.shown());
        QObject::connect(&document, &QTextDocument::contentsChange, [this](int position, int removed, int added) {
            changes += source.apply(document, position, removed, added);
        });
    }
    QTextCursor at(int position)
    {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        return cursor;
    }
    QTextCursor selecting(int from, int to)
    {
        QTextCursor cursor = at(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        return cursor;
    }
    int end() const { return document.characterCount() - 1; }
};

TEST(SourceText, EditsChangeOnlyWhatWasTyped)
{
    const struct {
        const char* what;
        const char16_t* page;
        std::function<void(Page&)> edit;
        const char16_t* stored;
    } cases[] = {
        {"CR LF, typed at the end", u"# T\r\n\r\na\u00A0b\r\n", [](Page& p) { p.at(p.end()).insertText(u"x"_qs); },
         u"# T\r\n\r\na\u00A0b\r\nx"},
        {"lone CR, typed at the start", u"a\rb\r", [](Page& p) { p.at(0).insertText(u"x"_qs); }, u"xa\rb\r"},
        {"mixed endings, typed in the middle", u"a\r\nb\nc\rd",
         [](Page& p) { p.at(3).insertText(u"y"_qs); }, u"a\r\nby\nc\rd"},
        {"no-break spaces around a deletion", u"a\u00A0b\u00A0c", [](Page& p) { p.at(2).deleteChar(); },
         u"a\u00A0\u00A0c"},
        {"a no-break space typed", u"a\r\nb", [](Page& p) { p.at(1).insertText(u"\u00A0"_qs); },
         u"a\u00A0\r\nb"},
        {"a selection across lines typed over", u"one\r\ntwo\nthree",
         [](Page& p) { p.selecting(2, 9).insertText(u"X"_qs); }, u"onXhree"},
        {"a line break typed in a CR LF line", u"a\r\nb", [](Page& p) { p.at(1).insertBlock(); }, u"a\r\n\r\nb"},
        {"a line break typed on the last line takes the line before's", u"a\r\nb",
         [](Page& p) { p.at(p.end()).insertBlock(); }, u"a\r\nb\r\n"},
        {"a line break typed in a LF line among CR LF ones", u"a\r\nb\nc\r\n",
         [](Page& p) { p.at(3).insertBlock(); }, u"a\r\nb\n\nc\r\n"},
        {"a line break typed in a CR line", u"a\rb", [](Page& p) { p.at(0).insertBlock(); }, u"\ra\rb"},
        {"a line break where the text has none", u"ab", [](Page& p) { p.at(1).insertBlock(); }, u"a\nb"},
        {"lines pasted into a CR LF page", u"a\r\nb", [](Page& p) { p.at(1).insertText(u"p\nq"_qs); },
         u"ap\r\nq\r\nb"},
        {"a line ending deleted", u"a\r\nb\nc", [](Page& p) { p.at(1).deleteChar(); }, u"ab\nc"},
        {"the line separator a page holds", u"a\u2028b\r\n", [](Page& p) { p.at(3).insertText(u"c"_qs); },
         u"a\u2028bc\r\n"},
        {"formats alone", u"a\r\nb\u00A0c\r",
         [](Page& p) {
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             p.selecting(0, p.end()).mergeCharFormat(bold);
         },
         u"a\r\nb\u00A0c\r"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Page page(QString::fromUtf16(test.page));
        const QString shownBefore = page.document.toRawText();
        test.edit(page);
        EXPECT_EQ(visible(page.source.text()), visible(QString::fromUtf16(test.stored)));
        EXPECT_EQ(visible(page.source.shown()), visible(page.document.toRawText().replace(QChar::ParagraphSeparator, u'\n')))
            << "the text shown is the document's";
        // The document undoes the edit back to the page's own bytes.
        page.document.undo();
        EXPECT_EQ(page.document.toRawText(), shownBefore);
        EXPECT_EQ(visible(page.source.text()), visible(QString::fromUtf16(test.page)));
    }
}

TEST(SourceText, AChangeOfFormatsOrAWideRangeChangesNoByteOutsideTheEdit)
{
    Page formats(u"a\r\nb\u00A0c"_qs);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    formats.selecting(0, formats.end()).mergeCharFormat(bold);
    EXPECT_EQ(formats.changes, 0);

    // Qt reporting the whole document for a letter typed at the end.
    SourceText source(u"# T\r\n\r\na\u00A0b\r\n"_qs);
    QTextDocument document;
    document.setPlainText(source.shown());
    const int before = document.characterCount();
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(u"x"_qs);
    EXPECT_TRUE(source.apply(document, 0, before, document.characterCount()));
    EXPECT_EQ(visible(source.text()), visible(u"# T\r\n\r\na\u00A0b\r\nx"_qs));
    EXPECT_FALSE(source.apply(document, 0, document.characterCount(), document.characterCount()));
}

// Colours every line, as the source editors' highlighters do on each change.
class EveryLineBold : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        setFormat(0, int(text.size()), bold);
    }
};

TEST(SourceText, AHighlighterLeavesTheBytesAlone)
{
    Page page(u"a\r\nb\u00A0c\r\nd"_qs);
    EveryLineBold highlighter(&page.document);
    highlighter.rehighlight();
    page.at(5).insertText(u"x"_qs);
    page.at(3).insertBlock();
    EXPECT_EQ(visible(page.source.text()), visible(u"a\r\nb\r\n\u00A0cx\r\nd"_qs));
}

// Undo and redo of several steps come back to the page's bytes, also where
// a line ending undone differs from that of the line it comes back into.
TEST(SourceText, UndoAndRedoComeBackToTheOriginalBytes)
{
    const QString original = u"a\r\nb\nc\rd\u00A0e\r\n"_qs;
    Page page(original);
    QTextCursor cursor = page.at(7);
    for (int i = 0; i < 4; ++i)
        cursor.deletePreviousChar();  // "d", the CR, "c" and the LF
    cursor.insertText(u"typed"_qs);
    cursor.insertBlock();
    page.at(0).deleteChar();
    page.selecting(0, page.end()).insertText(u"all new"_qs);
    EXPECT_EQ(visible(page.source.text()), visible(u"all new"_qs));
    while (page.document.isUndoAvailable())
        page.document.undo();
    EXPECT_EQ(visible(page.source.text()), visible(original));
    while (page.document.isRedoAvailable())
        page.document.redo();
    EXPECT_EQ(visible(page.source.text()), visible(u"all new"_qs));
    while (page.document.isUndoAvailable())
        page.document.undo();
    EXPECT_EQ(visible(page.source.text()), visible(original));
}

TEST(SourceText, TheTextSetWholeAndItsPositions)
{
    SourceText source(u"a\r\nb\rc\u2029d\u00A0\ufdd0e"_qs);
    EXPECT_EQ(visible(source.shown()), visible(u"a\nb\nc\nd\u00A0\ne"_qs));
    EXPECT_FALSE(source.setText(u"a\r\nb\rc\u2029d\u00A0\ufdd0e"_qs)) << "the same bytes";
    // Shown positions count a line ending once; a stored one inside a CR LF is its break's.
    const struct {
        int shown;
        qsizetype stored;
    } positions[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {9, 10}, {10, 11}};
    for (const auto& position : positions) {
        EXPECT_EQ(source.storedPosition(position.shown), position.stored) << position.shown;
        EXPECT_EQ(source.shownPosition(position.stored), position.shown) << position.stored;
    }
    EXPECT_EQ(source.shownPosition(2), 1);
    EXPECT_EQ(source.storedPosition(100), 11);
    EXPECT_TRUE(source.setText(u"x\ny"_qs));
    EXPECT_EQ(source.text(), u"x\ny"_qs);
}

// Edits far apart in a long text of mixed line endings: after each, every
// line's shown position maps to where its text is stored and back, and its
// break to its own line ending; the bytes outside the edits stay.
TEST(SourceText, PositionsOfALongTextFollowEditsFarApart)
{
    constexpr int lines = 3000;
    const QString endings[] = {u"\r\n"_qs, u"\n"_qs, u"\r\n"_qs, u"\r"_qs};
    QString original;
    for (int line = 0; line < lines; ++line)
        original += u"line "_qs + QString::number(line) + endings[line % 4];
    Page page(original);
    const auto expectLinesInPlace = [&](const char* step) {
        SCOPED_TRACE(step);
        const QString& stored = page.source.text();
        int checked = 0;
        for (QTextBlock block = page.document.begin(); block.isValid(); block = block.next(), ++checked) {
            const int shown = block.position();
            const qsizetype at = page.source.storedPosition(shown);
            ASSERT_EQ(stored.mid(at, block.text().size()), block.text()) << "line " << checked;
            ASSERT_EQ(page.source.shownPosition(at), shown) << "line " << checked;
            const int breakAt = shown + int(block.text().size());
            if (!block.next().isValid())
                continue;
            const qsizetype ending = page.source.storedPosition(breakAt);
            ASSERT_TRUE(stored[ending] == u'\r' || stored[ending] == u'\n') << "line " << checked;
            ASSERT_EQ(page.source.storedPosition(breakAt + 1) - ending, stored.mid(ending, 2) == u"\r\n"_qs ? 2 : 1);
            if (stored.mid(ending, 2) == u"\r\n"_qs) {
                ASSERT_EQ(page.source.shownPosition(ending + 1), breakAt) << "inside a CR LF: its break";
            }
        }
    };
    expectLinesInPlace("as set");
    page.at(3).insertBlock();  // a break typed near the start: the line's CR LF
    expectLinesInPlace("a break typed near the start");
    QTextCursor nearEnd = page.at(page.document.findBlockByNumber(lines - 10).position());
    nearEnd.deletePreviousChar();  // the line ending before a line near the end
    expectLinesInPlace("a line ending deleted near the end");
    QTextCursor middle = page.selecting(page.document.findBlockByNumber(lines / 2).position() - 3,
        page.document.findBlockByNumber(lines / 2 + 5).position() + 2);
    middle.insertText(u"joined"_qs);  // lines of every ending taken away in the middle
    expectLinesInPlace("lines taken away in the middle");
    EXPECT_TRUE(page.source.text().startsWith(u"lin\r\ne 0\r\nline 1\nline 2\r\nline 3\r"_qs));
    EXPECT_TRUE(page.source.text().endsWith(original.right(80)));
    while (page.document.isUndoAvailable())
        page.document.undo();
    EXPECT_EQ(visible(page.source.text()), visible(original));
    expectLinesInPlace("all undone");
}

}  // namespace
