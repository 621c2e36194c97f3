/*
 * Checks how a snippet with match markers is split into plain and emphasized pieces.
 */
#include "Verrin/history/SnippetText.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(SnippetText, MarkersEmphasizeAndLinesStayOnOneLine)
{
    struct Case {
        const char16_t* snippet;
        QList<SnippetPiece> pieces;
    };
    // Markers never appear in the pieces, an unclosed one emphasizes the rest, and empty pieces
    // are dropped, so a bare pair gives none. A line break becomes a space and a tab becomes " ·
    // ".
    const std::vector<Case> cases{
        {u"plain words", {{u"plain words"_qs, false}}},
        {u"…the \u0001kestrel\u0002 and \u0001hov\u0002ers…",
            {{u"…the "_qs, false}, {u"kestrel"_qs, true}, {u" and "_qs, false}, {u"hov"_qs, true},
                {u"ers…"_qs, false}}},
        {u"a \u0001start without end", {{u"a "_qs, false}, {u"start without end"_qs, true}}},
        {u"one\ntwo\tthree", {{u"one two · three"_qs, false}}},
        {u"\u0001\u0002", {}},
        {u"", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(QString::fromUtf16(test.snippet).toStdString());
        EXPECT_EQ(snippetPieces(QString::fromUtf16(test.snippet)), test.pieces);
    }
}

}  // namespace
}  // namespace verrin
