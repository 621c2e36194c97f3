#pragma once

// The plain text of a selection copied from a rendered page, built run by
// run: pictures give their descriptions, a formula its TeX source once however
// many pieces it was split into, the filler beside formulas nothing, the
// cells of a table row are joined by tabs, and a rule paragraph's mark is
// "---". GUI thread only.

#include <QString>

class QTextBlock;
class QTextCharFormat;
class QTextDocument;

namespace verrin {

class CopiedText {
public:
    // Appends the copy text of one run: `characters` carrying `format`,
    // inside `block`.
    void appendCopiedText(const QTextBlock& block, const QTextCharFormat& format, QStringView characters);
    // Ends a paragraph.
    void appendParagraphBreak();
    // The text so far, with line and paragraph separators as line feeds.
    QString text() const;

private:
    QString m_text;
    // The source of the formula whose piece came last, with nothing but its
    // gaps after it.
    const QChar* m_formulaSource = nullptr;
};

// The copy text of `document` from `from` to `to`, none where they lie
// outside it.
QString copiedText(const QTextDocument& document, int from, int to);

}  // namespace verrin
