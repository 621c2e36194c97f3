#pragma once

// What a Markdown text means to the browser's parser, as text: its blocks
// with their nesting, and the inline content of each as a sequence of runs
// of characters with their formatting. Choices that only change how Markdown
// is written compare equal: emphasis nested one way or the other, a tight or
// a loose list, "." or ")" after an item's number, text split into pieces.

#include <QString>

namespace verrin::test {

QString meaningOf(const QString& markdown);

}  // namespace verrin::test
