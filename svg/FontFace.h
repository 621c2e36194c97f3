#pragma once

// One @font-face rule of a picture's style sheet: the family it names, its
// weights and style, and the data: address of its font.

#include <QString>
#include <QStringView>

#include <optional>

namespace verrin::svg {

struct FontFace {
    QString family;  // trimmed of quotes and lower-cased; never empty
    int lowestWeight = 400;
    int highestWeight = 400;
    bool italic = false;
    QString source;  // the first acceptable "data:" address of "src", as written

    // The face of the text between the braces of one @font-face block, or
    // none when it names no family or no usable source.
    static std::optional<FontFace> parse(QStringView block);

    bool operator==(const FontFace& other) const = default;
};

}  // namespace verrin::svg
