// The cutting of long texts into pieces: a scan that starts from the scan of
// the text before an edit finds what a scan from the start finds.

#include "QStringPrinting.h"

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/PieceScan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace verrin;

namespace {

// Sections of headings, paragraphs using references, lists with code in an
// item, quotes, fences, HTML comments over a blank line and definitions,
// after front matter.
QString longText()
{
    QString text = u"---\ntitle: A page\n---\n\n"_qs;
    for (int section = 0; section < 40; ++section) {
        const QString n = QString::number(section);
        text += u"Section "_qs + n + u"\n==========\n\n"_qs;
        text += u"Some _emphasis_ and a [reference][r"_qs + n + u"] in a paragraph\nof two lines.\n\n"_qs;
        text += u"- item one\n- item with code:\n\n  ```\n  code "_qs + n + u"\n\n  more\n  ```\n\n"_qs;
        text += u"> A quote\n> of two lines.\n\n"_qs;
        text += u"```cpp\nint main() { return "_qs + n + u"; }\n\nint other();\n```\n\n"_qs;
        text += u"<!-- a comment\n\nover a blank line -->\n\n"_qs;
        text += u"[r"_qs + n + u"]: https://example.com/ref/"_qs + n + u"\n\n"_qs;
    }
    return text;
}

std::vector<qsizetype> pieceStarts(const PieceScan& scan)
{
    std::vector<qsizetype> starts;
    for (std::size_t i = 0; i < scan.pieceCount(); ++i)
        starts.push_back(scan.pieceStart(i));
    return starts;
}

QStringView piece(const PieceScan& scan, std::size_t i)
{
    return QStringView(scan.text()).sliced(scan.pieceStart(i), scan.pieceEnd(i) - scan.pieceStart(i));
}

// The start of the line that holds `needle`'s `occurrence`th match, counted
// from 0; -1 counts from the end.
qsizetype lineOf(const QString& text, const QString& needle, int occurrence)
{
    qsizetype at = -1;
    if (occurrence >= 0) {
        for (int i = 0; i <= occurrence; ++i)
            at = text.indexOf(needle, at + 1);
    } else {
        at = text.lastIndexOf(needle);
    }
    return text.lastIndexOf(u'\n', at) + 1;
}

struct Edit {
    const char* what;
    std::function<QString(QString)> apply;
    bool typing;  // a keystroke inside a line: pieces on both sides stay
};

}  // namespace

TEST(PieceScan, ResumedScanFindsWhatAScanFromTheStartFinds)
{
    const QString original = longText();
    const PieceScan earlier = PieceScan::of(original);
    ASSERT_GT(earlier.pieceCount(), 10u);
    ASSERT_FALSE(earlier.definitions().isEmpty());
    const Edit edits[] = {
        {"a letter typed in the front matter", [](QString t) { return t.insert(10, u'x'); }, false},
        {"a letter typed in the first section", [](QString t) { return t.insert(t.indexOf(u"emphasis"_qs), u'x'); }, false},
        {"a letter typed in the middle", [](QString t) { return t.insert(t.indexOf(u"Section 20"_qs) + 3, u'x'); }, true},
        {"a letter typed at the end", [](QString t) { return t.insert(t.size() - 2, u'x'); }, false},
        {"a letter typed in a code block",
         [](QString t) { return t.insert(t.indexOf(u"return 21"_qs), u'x'); }, true},
        {"a letter typed in a definition",
         [](QString t) { return t.insert(t.indexOf(u"[r19]:"_qs) + 2, u'x'); }, false},
        {"the blank line between two blocks deleted",
         [](QString t) { return t.remove(t.indexOf(u"\n\n"_qs, t.indexOf(u"Section 21"_qs)), 1); }, false},
        {"a blank line added inside a paragraph",
         [](QString t) { return t.insert(t.indexOf(u"of two lines"_qs, t.indexOf(u"Section 22"_qs)), u'\n'); }, false},
        {"a fence opened in the middle",
         [](QString t) { return t.insert(lineOf(t, u"Section 20"_qs, 0), u"```\n"_qs); }, false},
        {"an HTML comment opened in the middle",
         [](QString t) { return t.insert(lineOf(t, u"Section 20"_qs, 0), u"<!--\n\n"_qs); }, false},
        {"a definition added", [](QString t) { return t.insert(lineOf(t, u"Section 25"_qs, 0), u"[new]: /x\n\n"_qs); }, false},
        {"a definition of a label already defined",
         [](QString t) { return t.insert(lineOf(t, u"Section 5"_qs, 0), u"[r30]: /earlier\n\n"_qs); }, false},
        {"a section's heading made a list item",
         [](QString t) { return t.insert(lineOf(t, u"Section 15"_qs, 0), u"- "_qs); }, false},
        {"text deleted across several pieces",
         [](QString t) {
             const qsizetype from = t.indexOf(u"more"_qs, t.indexOf(u"Section 10"_qs));
             return t.remove(from, t.indexOf(u"Section 14"_qs) - from);
         },
         false},
        {"the last section deleted", [](QString t) { return t.first(lineOf(t, u"Section "_qs, -1)); }, false},
        {"nothing changed", [](QString t) { return t; }, true},
    };
    for (const Edit& edit : edits) {
        const QString text = edit.apply(original);
        const PieceScan fromStart = PieceScan::of(text);
        const PieceScan resumed = PieceScan::of(text, &earlier);
        EXPECT_EQ(pieceStarts(resumed), pieceStarts(fromStart)) << edit.what;
        EXPECT_EQ(resumed.definitions(), fromStart.definitions()) << edit.what;
        EXPECT_EQ(resumed.definitionMarks(), fromStart.definitionMarks()) << edit.what;
        for (std::size_t i = 0; i < resumed.pieceCount(); ++i) {
            if (const std::optional<std::size_t> same = resumed.earlierPiece(i)) {
                EXPECT_EQ(piece(resumed, i), piece(earlier, *same)) << edit.what << ", piece " << i;
            }
        }
        if (edit.typing) {
            EXPECT_TRUE(resumed.earlierPiece(0)) << edit.what;
            EXPECT_TRUE(resumed.earlierPiece(resumed.pieceCount() - 1)) << edit.what;
        }
    }
}

// The canonical form keeps the pieces' forms with its scans: after each
// edit, the form of the text through them is that of the whole.
TEST(PieceScan, CanonicalFormAfterAnEditIsThatOfTheWhole)
{
    QString text = longText();
    (void)EditorBlock::canonicalMarkdown(text);
    const std::function<void(QString&)> edits[] = {
        [](QString& t) { t.insert(t.indexOf(u"Section 20"_qs) + 3, u'x'); },
        [](QString& t) { t.insert(t.indexOf(u"return 21"_qs), u'x'); },
        [](QString& t) { t.insert(lineOf(t, u"Section 25"_qs, 0), u"[new]: /x\n\n"_qs); },
        [](QString& t) { t.replace(u"[reference][r30]"_qs, u"[reference][new]"_qs); },
        [](QString& t) { t.insert(lineOf(t, u"Section 20"_qs, 0), u"```\n"_qs); },
        // The fence opened before closed again.
        [](QString& t) { t.remove(lineOf(t, u"Section 20"_qs, 0) - 4, 4); },
        [](QString& t) { t.insert(t.size() - 2, u'x'); },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        edits[i](text);
        EXPECT_EQ(EditorBlock::canonicalMarkdown(text), EditorBlock::canonicalMarkdownUncached(text)) << "edit " << i;
    }
}

// The scans kept for later ones are shared by the whole process: typists in
// several threads, each in a text of their own, still get the forms of their
// own texts.
TEST(PieceScan, TypistsInSeveralThreadsGetTheFormsOfTheirOwnTexts)
{
    constexpr int typists = 4;
    constexpr int keystrokes = 4;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int typist = 0; typist < typists; ++typist) {
        threads.emplace_back([typist, &wrong] {
            QString text = longText().replace(u"Section 1"_qs, u"Part %1."_qs.arg(typist));
            const qsizetype caret = text.indexOf(u"Section 2"_qs) + 4 * typist;
            for (int keystroke = 0; keystroke < keystrokes; ++keystroke) {
                text.insert(caret, QChar(u'a' + typist));
                if (EditorBlock::canonicalMarkdown(text) != EditorBlock::canonicalMarkdownUncached(text))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
