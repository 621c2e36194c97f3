#pragma once

// SVG pictures written into pages, each read once: a page shows its inline
// pictures again at every zoom, theme and appearance, on the GUI thread, and
// reading a large picture, or even encoding and parsing its data address,
// takes longer than a frame there.

#include "base/URL.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <memory>

namespace verrin {

// An SVG picture written into a page, as the page shows it.
struct InlineSVG {
    QString text;  // its bytes as a data address
    URL address;   // the same, parsed
    QSizeF size;
};

// The SVG picture `bytes` hold, or none when they hold none. Safe on any
// thread, as is the next.
std::shared_ptr<const InlineSVG> inlineSVG(const QByteArray& bytes);
// The picture whose data address is `text`, when it is remembered.
std::shared_ptr<const InlineSVG> rememberedInlineSVG(const QString& text);

}  // namespace verrin
