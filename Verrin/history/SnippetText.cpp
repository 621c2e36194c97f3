/*
 * Gathers characters into one open piece, which each marker closes while setting the emphasis of
 * the next: "a", U+0001, "b", U+0002 gives "a" plain and "b" emphasized.
 */
#include "Verrin/history/SnippetText.h"

namespace verrin {
namespace {

constexpr QChar startMarker(0x0001);
constexpr QChar endMarker(0x0002);

}  // namespace

QList<SnippetPiece> snippetPieces(QStringView snippet)
{
    QList<SnippetPiece> pieces;
    SnippetPiece piece;
    const auto finish = [&](bool emphasized) {
        if (!piece.text.isEmpty())
            pieces.append(piece);
        piece = {{}, emphasized};
    };
    for (const QChar c : snippet) {
        if (c == startMarker)
            finish(true);
        else if (c == endMarker)
            finish(false);
        else if (c == u'\n')
            piece.text += u' ';
        else if (c == u'\t')
            piece.text += u" · "_qs;
        else
            piece.text += c;
    }
    // Text after the last marker is still in the open piece.
    finish(false);
    return pieces;
}

}  // namespace verrin
