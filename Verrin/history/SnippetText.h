#pragma once

// A history snippet as the suggestion list shows it: the text between the
// markers U+0001 (a matched word begins) and U+0002 (it ends) is
// emphasized, the markers themselves are dropped, and the snippet stays on
// its lines: line feeds become spaces and tabs " · ".

#include <QList>
#include <QString>
#include <QStringView>

namespace verrin {

struct SnippetPiece {
    QString text;
    bool emphasized = false;
    friend bool operator==(const SnippetPiece&, const SnippetPiece&) = default;
};

// The pieces of `snippet` in order; a start marker without an end marker
// emphasizes everything after it. Empty pieces are left out.
QList<SnippetPiece> snippetPieces(QStringView snippet);

}  // namespace verrin
