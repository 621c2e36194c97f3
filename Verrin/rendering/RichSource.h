#pragma once

// A page's Markdown in the form the rich editor edits: split into a head
// (the front matter and the line feeds after it), a body and a tail (the
// line feeds the page ends with), so the editor never sees or rewrites the
// front matter or the final line feeds; and with every formula in the body
// disguised as code, which the editor keeps word for word. A display formula
// that stands alone as a paragraph becomes a fenced block whose info string
// is U+2060 "math"; any other formula an inline code span that begins with
// U+2060, a line feed in it written as U+E000. `joined` takes the disguise
// off a body the editor gives back and puts the page together again.

#include <QString>

namespace verrin {

struct RichSource {
    QString head;
    QString body;  // formulas disguised
    QString tail;

    explicit RichSource(const QString& page);

    // The page with `body` from the editor: the disguise removed, its final
    // line feeds dropped before the tail.
    QString joined(const QString& body) const;

    // The body's formulas disguised as code, and the disguise taken off.
    static QString encoded(const QString& body);
    static QString decoded(const QString& body);

    friend bool operator==(const RichSource&, const RichSource&) = default;
};

}  // namespace verrin
