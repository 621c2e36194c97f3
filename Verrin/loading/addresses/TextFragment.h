#pragma once

// Text fragments: the part of an address's fragment after ":~:text=" that
// names a passage of the page by its words, as
// "[prefix-,]start[,end][,-suffix]", each part percent-encoded. The range it
// names in a page's text is found ignoring case and diacritics.

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace verrin {

// What begins a text directive in a fragment.
inline constexpr QStringView textDirectivePrefix = u":~:text=";

// The range [from, to) of `text` that the first text directive of
// `fragment` names: its start, or from its start to the first end after it
// (the start alone when no end follows), where the prefix stands right
// before the start and the suffix right after the range, with only white
// space between. None without a directive or when no such range is found.
std::optional<std::pair<int, int>> textFragmentRange(const QString& text, const QString& fragment);

}  // namespace verrin
