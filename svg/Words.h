#pragma once

// Splitting and trimming of value texts, shared by the CSS and value parsers.
// White space is Unicode White_Space (line breaks included); blanks are the
// space separators and the tab, without line breaks.

#include <QString>
#include <QStringView>

#include <vector>

namespace verrin::svg {

bool isBlank(char32_t c);

QStringView trimmedBlanks(QStringView text);
// Unicode White_Space at both ends.
QStringView trimmedSpace(QStringView text);
// Only the characters of `characters`, at both ends.
QStringView trimmedOf(QStringView text, QStringView characters);

// The maximal runs of characters that are not white space.
std::vector<QStringView> splitWords(QStringView text);
// The same, with "/" separating words too.
std::vector<QStringView> splitRadiusWords(QStringView text);
// Pieces between commas and white space, empty ones dropped.
std::vector<QStringView> splitAtCommasAndSpaces(QStringView text);

// True when the text holds "var(" in any letter case.
bool containsVar(QStringView text);

}  // namespace verrin::svg
