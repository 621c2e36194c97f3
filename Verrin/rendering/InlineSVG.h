#pragma once

// The sizes of SVG pictures written into pages, each read once: a page shows
// its inline pictures again at every zoom, theme and appearance, on the GUI
// thread, and reading a large picture takes longer than a frame there.

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace verrin {

// The size of the SVG picture `bytes` hold, or none when they hold none.
// Safe on any thread.
std::optional<QSizeF> inlineSVGSize(const QByteArray& bytes);

}  // namespace verrin
