#pragma once

// Sizes of texts as the engine's limits count them: in UTF-8 bytes.

#include <QStringView>

namespace verrin::svg {

// The number of UTF-8 bytes of `text` (a lone surrogate counts as the three
// bytes of its replacement character).
qint64 utf8Length(QStringView text);

}  // namespace verrin::svg
