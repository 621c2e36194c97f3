#pragma once

// The Markdown the program writes for pages it makes itself: a picture page,
// a source file as a fenced code block, a name or path as literal text.
// Whatever the name or text holds, it stays text: it adds no lines, markup
// or link of its own to the page.

#include "base/URL.h"

#include <QString>
#include <QStringView>

namespace verrin {

// The text with every control character (line breaks among them) and every
// mark that reorders text replaced by U+FFFD, for names that are shown.
QString shownName(QStringView text);

// A one-line page showing the picture at `address`, named `name`.
QString pictureSource(QStringView name, const URL& address);

// `text` as one fenced code block in `language`, its fence longer than any
// run of backticks that opens one of its lines (at least three).
QString codeSource(const QString& language, const QString& text);

// `text` as an inline code span: between runs of backticks longer than any
// run inside it, padded with a space where it begins or ends with one.
QString codeSpan(QStringView text);

}  // namespace verrin
