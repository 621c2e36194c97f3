#pragma once

// The JSON form of a parsed document, printed by tools/verrin-parse and read
// by tests. The format is described in docs/document-json.md.

#include "markdown/MarkdownDocument.h"

#include <QJsonObject>

namespace verrin {

// Nodes nested deeper than this are written as {"type": "truncated"}: the form
// is for reading, and a page nested without bound must not exhaust the stack.
constexpr int maxJSONDepth = 256;

QJsonObject documentJSON(const MarkdownDocument& document);

}  // namespace verrin
