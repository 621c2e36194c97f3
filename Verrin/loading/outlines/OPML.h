#pragma once

// The program's one reader of OPML documents: outlines with their attributes
// and the document's title. It gives no meaning to the attributes; bookmarks,
// outline pages and site tables of contents do.

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace verrin::OPML {

// One "outline" element: its attributes as the XML reader reports them (names
// as written, references resolved) and the outlines nested directly in it.
struct Outline {
    QHash<QString, QString> attributes;
    std::vector<Outline> children;

    friend bool operator==(const Outline&, const Outline&) = default;
};

struct Document {
    std::optional<QString> title;   // the "title" texts outside outlines, trimmed; none when empty
    std::vector<Outline> outlines;  // the top-level outlines, in document order
    // False when the XML was malformed, cut off, or passed one of the bounds
    // below; the outlines closed before that point are kept, an open one is lost.
    bool complete = false;
};

// Larger documents are read up to this many bytes (and so end incomplete):
// bookmark files and tables of contents are far smaller.
constexpr qsizetype maxDocumentBytes = 16 * 1024 * 1024;
// Deeper nesting ends the read: it serves no reader and would make every
// walk of the tree recursive without end.
constexpr int maxOutlineDepth = 64;
// More outlines end the read: a million tiny elements would otherwise cost
// memory and layout out of all proportion to the file.
constexpr qsizetype maxOutlineCount = 100'000;
// Attribute and title text, after entity expansion, past this many UTF-16
// units ends the read: internal entities could otherwise multiply the input.
constexpr qsizetype maxTextLength = 32 * 1024 * 1024;

// Bytes that are not XML give no outlines and an incomplete document;
// well-formed XML of any other kind is complete and has what it has.
Document parse(QByteArrayView data);

}  // namespace verrin::OPML
