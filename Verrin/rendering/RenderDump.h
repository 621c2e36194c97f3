#pragma once

// A readable text form of a rendered page: each paragraph with its text, its
// paragraph format, decoration and groups, then its runs with their formats.
// For tests and the verrin-render tool.

#include <QString>
#include <QTextBlock>
#include <QTextDocument>

namespace verrin {

// One paragraph's part of the dump, so that a long page can be written out
// paragraph by paragraph rather than held whole.
QString dumpRenderedBlock(const QTextBlock& block);
QString dumpRenderedText(const QTextDocument& document);

}  // namespace verrin
