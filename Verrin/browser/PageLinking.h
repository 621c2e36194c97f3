#pragma once

// Linking words of the page a window shows, to the shared mark or to an
// address, and removing a link from words. While the window's editor is
// open, linking changes the editor's text at its selection and publishes
// nothing. Otherwise the page's Markdown source is changed and published at
// once, in an editing session of its own that never becomes the window's
// editor: it writes only where the page's own publications go (a content
// location on another origin is never written), and the publication tells
// its success or failure in the window itself. Refusals are told through the
// model's alert; nothing here throws. GUI thread only.

#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

class BrowserModel;
struct PageEdit;

// Links `words` (the page's selection; the editor uses its own) to the
// shared mark, when there is one. A mark on a local file is linked only from
// a local file.
void linkToMarked(BrowserModel& model, const std::optional<QString>& words);

// Links `words` to `target`: in the editor, its selection; on the page, the
// first plain occurrence of the words in the source (an existing link that
// reads them is pointed at the target instead), which is then published.
// Nothing on the page unless it may be edited and is no error page.
void linkToMark(BrowserModel& model, const std::optional<QString>& words, const URL& target);

// Makes the link to `link` that reads `words` plain words again in the
// page's source (a picture is never touched) and publishes it. Nothing
// while the editor is open, or unless the page may be edited and is no
// error page.
void unlinkMarked(BrowserModel& model, const URL& link, const QString& words);

// Carries out a request of the page's menu: marking, linking to the mark,
// asking for an address to link to (the model's linking words), removing a link.
void carryOut(BrowserModel& model, const PageEdit& edit);

}  // namespace verrin
