#pragma once

// The fonts a picture embeds with @font-face, as its text drawing asks for
// them. The registry belongs to one picture and is shared by its copies; it
// guards itself, so pictures may be drawn on several threads at once.

#include "svg/FontFace.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace verrin::svg {

class EmbeddedFontRegistry {
public:
    virtual ~EmbeddedFontRegistry() = default;

    // The faces of the picture's style sheet, in sheet order.
    virtual const std::vector<FontFace>& faces() const = 0;

    // The bytes of a sanitized TrueType font made from the face of `family`
    // (lower-cased, trimmed) that best matches bold and italic; none when the
    // picture has no usable face of that family.
    virtual std::shared_ptr<const QByteArray> font(const QString& family, bool bold, bool italic) const = 0;

    // The registry of a picture with these faces.
    static std::shared_ptr<const EmbeddedFontRegistry> make(std::vector<FontFace> faces);
};

}  // namespace verrin::svg
