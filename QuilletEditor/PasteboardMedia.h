#pragma once

// What a paste offers the host besides text: picture and video files copied
// in a file manager, picture or video data (a copied picture, with or
// without its address as text), or a plain link to a picture or video file.
// Only reads what the clipboard holds: it never writes it, never opens a
// file it finds (the host loads an item when it wants it) and never loads
// a link.

#include "QuilletEditor/MarkdownEditorTypes.h"

#include <QStringList>

#include <optional>
#include <variant>

class QMimeData;

namespace verrin {

namespace PasteboardMedia {

// Pasted data past this is not handed over: no picture of a page is larger,
// and the host would hold it all in memory.
constexpr qsizetype maxItemBytes = 32LL * 1024 * 1024;

struct Items {
    bool operator==(const Items&) const = default;
};
// How the clipboard's formats and text read: picture or video data, a link
// to a picture or video file, or nothing for the host.
using Kind = std::variant<Items, URL>;

// What to hand the host's onPasteMedia; none: paste text.
std::optional<MarkdownEditorTypes::PastedMedia> read(const QMimeData& clipboard);
// Whether the clipboard holds pictures, videos or files of any kind, so that
// pasting is offered even where read() then finds nothing.
bool hasMedia(const QMimeData& clipboard);
std::optional<Kind> classify(const QStringList& formats, const std::optional<QString>& text);
// `address` when it is a web address and `text` has no white space.
std::optional<URL> webLink(const URL& address, const QString& text);

}  // namespace PasteboardMedia

}  // namespace verrin
