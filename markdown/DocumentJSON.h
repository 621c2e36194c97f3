#pragma once

// The JSON form of a parsed document, printed by tools/verrin-parse and read
// by tests. The format is described in docs/document-json.md. It is written
// as text straight from the document, members in the order of their names,
// in the layouts of QJsonDocument, so its cost grows with the page and no
// faster.

#include "markdown/MarkdownDocument.h"

#include <QByteArray>

class QIODevice;

namespace verrin {

// Nodes nested deeper than this are written as {"type": "truncated"}: the form
// is for reading, and a page nested without bound must not exhaust the stack.
constexpr int maxJSONDepth = 256;

enum class JSONLayout {
    compact,   // no white space
    indented,  // one member or element a line, four spaces a level
};

QByteArray documentJSON(const MarkdownDocument& document, JSONLayout layout);

// Writes the form to `device` in pieces as it is made; false when a write failed.
bool writeDocumentJSON(const MarkdownDocument& document, JSONLayout layout, QIODevice& device);

}  // namespace verrin
