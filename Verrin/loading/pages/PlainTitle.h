#pragma once

// A short piece of text that may hold HTML (an outline label, a feed or post
// title) as one line of inline Markdown whose text reads literally.

#include <QString>
#include <QStringView>

namespace verrin {

// Longer titles are cut to this many scalars first: a title is one line, and
// the cut keeps the conversion's cost small for any input.
constexpr qsizetype maxPlainTitleLength = 10'000;

enum class TitleLinks { drop, keep };

// Tags are dropped (with TitleLinks::keep, "a" elements with an "href" become
// Markdown links), runs of white space become one space, text is escaped, and
// the line is trimmed of spaces and tabs and made safe to begin a line.
// Character references stay as written.
QString plainTitle(QStringView text, TitleLinks links);

}  // namespace verrin
