#pragma once

// A long text cut into pieces for its canonical form: at blank lines where
// nothing before can reach into what follows (the lists, quotes, fences and
// HTML blocks around are closed), so that the canonical forms of the pieces,
// joined, are that of the whole. Typing changes a line or two of a long text,
// so a scan can start from the scan of an earlier version: the pieces before
// the change are taken as they were, the lines are read from the last piece
// before it, and reading stops at the first piece after it where the scan is
// back in the earlier one's state. The result is the same as a scan from the
// start.

#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/RecentTexts.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class PieceScan {
public:
    // Pieces hold at least this many characters, and so does the text after
    // the last cut.
    static constexpr qsizetype minimumPieceLength = 512;
    // Past its minimum length, a piece ends at a line that its characters
    // choose (one in `cutChoice` of the lines that can start a piece), and
    // past this length at any such line. Cuts chosen by the lines themselves,
    // not by their distance from the cut before, stay at the same lines after
    // an edit before them; else a change of length would move every later cut.
    static constexpr qsizetype longPieceLength = 4 * minimumPieceLength;
    static constexpr std::size_t cutChoice = 2;
    // Scans of this many recent texts are kept to start from: the editor
    // scans two texts a keystroke (its output and the merged source).
    static constexpr int maxRecentScans = 4;

    // The scan of `text`; `earlier`, when given, is a scan of another text
    // whose pieces serve where the two texts agree.
    static PieceScan of(const QString& text, const PieceScan* earlier = nullptr);

    const QString& text() const { return m_text; }
    // The pieces: the first from the text's start, each later one from a
    // line after a blank line; the blank lines between two pieces end the
    // first of them.
    std::size_t pieceCount() const { return m_cuts.size() + 1; }
    qsizetype pieceStart(std::size_t piece) const { return piece == 0 ? 0 : m_cuts[piece - 1].start; }
    qsizetype pieceEnd(std::size_t piece) const { return piece < m_cuts.size() ? m_cuts[piece].start : m_text.size(); }
    // The text's definition lines (MarkdownBlockPreserver::definitionLines()
    // of the text after its front matter) and the number of its lines after
    // the front matter that hold "]:".
    const QString& definitions() const { return m_definitions; }
    qsizetype definitionMarks() const { return m_definitionMarks; }
    // For each piece, the piece of the earlier scan that has the same
    // characters, when the scan took it from there.
    std::optional<std::size_t> earlierPiece(std::size_t piece) const { return m_earlierPieces[piece]; }

    // The canonical forms of the pieces, as the canonical form keeps them,
    // written with `definitions`; empty until set.
    const std::vector<QString>& forms() const { return m_forms; }
    const QString& formDefinitions() const { return m_formDefinitions; }
    void setForms(std::vector<QString> forms, QString definitions);

    // Scans of recent texts, to start from.
    static RecentTexts<PieceScan>& recent();

private:
    class Scanner;

    // A cut before a piece: where the piece starts, how many lines before it
    // hold "]:", and the definition scanner's state before its first line.
    struct Cut {
        qsizetype start = 0;
        qsizetype marksBefore = 0;
        MarkdownBlockPreserver::DefinitionScanner definitions;
    };

    // The cut of `earlier` to resume from: the last one whose line lies in
    // the part that both texts share at their start.
    static std::optional<std::size_t> resumeCut(const PieceScan& earlier, qsizetype prefix, qsizetype length);
    // At a cut at `position` that `scanner` has just found in the part both
    // texts share at their end (`delta` the difference of their lengths):
    // when `earlier` has the same cut in the same state, its later cuts are
    // taken and the scan is done.
    bool tookRestOf(const PieceScan& earlier, qsizetype position, qsizetype delta, const Scanner& scanner);

    QString m_text;
    std::vector<Cut> m_cuts;
    QString m_definitions;
    qsizetype m_definitionMarks = 0;
    std::vector<std::optional<std::size_t>> m_earlierPieces;
    std::vector<QString> m_forms;
    QString m_formDefinitions;
};

// The characters of the text's front matter with the line feed after it; 0
// when it has none.
qsizetype frontMatterLength(const QString& text);

}  // namespace verrin
