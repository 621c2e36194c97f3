#pragma once

// The head of an HTML page and the tags in it, for the readers that take a
// page's title, icons, feeds and alternates. Tags are found by the shared
// HTML tag scanner, in one linear pass; comments are passed over.

#include <QStringView>

#include <initializer_list>
#include <vector>

namespace verrin {

// The text before the first "</head>" or "<body>" tag, or the whole text when
// there is neither. What a page's body says about the page is not believed:
// comments and other people's writing live there.
QStringView htmlHead(QStringView html);

struct HTMLTagText {
    QStringView name;  // lower case
    QStringView text;  // from "<" to ">"
    qsizetype end = 0; // just after the ">"
};

// A real head holds a few dozen elements; a page of ten thousand would make
// every reader parse and resolve ten thousand tags.
constexpr int maxScannedTags = 4096;

// The opening tags of `html` whose names are among `names` (lower case), in
// order, among its first maxScannedTags tags.
std::vector<HTMLTagText> openingTags(QStringView html, std::initializer_list<QStringView> names);

}  // namespace verrin
