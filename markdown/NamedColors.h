#pragma once

// The 148 named colours of CSS (both spellings of "gray" and "grey"), without
// "transparent" and "currentcolor".

#include <QHash>
#include <QString>

namespace verrin {

// Lower-case name to 0xRRGGBB; built once, on first use, then only read.
const QHash<QString, quint32>& namedColors();

}  // namespace verrin
