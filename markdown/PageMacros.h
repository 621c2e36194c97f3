#pragma once

// Page macros: "{{ page.KEY }}" in a page body is replaced by the front matter
// field KEY, outside code spans and code blocks.

#include <QMap>
#include <QString>

namespace verrin::PageMacros {

// The longest macro, from "{{" to the start of its "}}".
constexpr qsizetype maxMacroBytes = 128;
// Inserted values add at most max(this, page length) bytes in all, so a few
// large fields repeated many times cannot blow up a page.
constexpr qsizetype minInsertionBudget = 1 << 20;

// Returns `body` itself when nothing was replaced.
QString expandPageMacros(const QString& body, const QMap<QString, QString>& fields);

}  // namespace verrin::PageMacros

namespace verrin {
using PageMacros::expandPageMacros;
}
