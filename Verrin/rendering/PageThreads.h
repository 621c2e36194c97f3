#pragma once

// The threads a page's long work runs on away from the GUI thread: the
// parse and first rendering of a fetched page, the rendering of a whole
// page and the freeing of a long one. They are not
// Qt's global threads, which Qt's own painting borrows: the raster engine
// cuts the fill of a scaled picture into parts for the global threads and
// the GUI thread waits until each part is done, so a page rendering there
// for seconds would keep a paint waiting for its turn.

#include <QThreadPool>

namespace verrin {

QThreadPool& pageThreads();

}  // namespace verrin
