#pragma once

// An immutable SVG document. Loading returns null for malformed or over-large
// input, so callers fall back to showing the source or a placeholder.

#include <QByteArray>
#include <QSizeF>

#include <memory>

namespace verrin {

class SVGImage {
public:
    enum class EmbeddedFonts { ignored, allowed };

    // The document in `data`, or null when it cannot be read.
    static std::shared_ptr<const SVGImage> load(const QByteArray& data, EmbeddedFonts fonts);

    QSizeF size() const { return m_size; }

private:
    QSizeF m_size;
};

}  // namespace verrin
