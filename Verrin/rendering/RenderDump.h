#pragma once

// A readable text form of a rendered page: each paragraph with its text, its
// paragraph format, decoration and groups, then its runs with their formats.
// For tests and the verrin-render tool.

#include <QString>
#include <QTextDocument>

namespace verrin {

QString dumpRenderedText(const QTextDocument& document);

}  // namespace verrin
