#pragma once

// Link reference definitions written on one line: up to three spaces, a
// bracketed label, a colon, a destination in angle brackets or without
// spaces, an optional title, trailing spaces or tabs.

#include <QRegularExpression>
#include <QStringView>

namespace verrin {

// Searched in a whole line, its line feed included or not.
const QRegularExpression& definitionPattern();

bool isDefinitionLine(QStringView line);
// Whether the line holds "]:", as every definition does.
bool holdsDefinitionMark(QStringView line);

}  // namespace verrin
