#include "svg/EmbeddedFontRegistry.h"

#include <utility>

namespace verrin::svg {

namespace {

// FIXME: embedded fonts are converted by the font sanitizer, which is not
// wired in yet; until it implements EmbeddedFontRegistry, a picture's
// registry keeps its faces and finds no font, so text falls back to the
// system's fonts.
class UnconvertedFonts final : public EmbeddedFontRegistry {
public:
    explicit UnconvertedFonts(std::vector<FontFace> faces) : m_faces(std::move(faces)) {}

    const std::vector<FontFace>& faces() const override { return m_faces; }
    std::shared_ptr<const QByteArray> font(const QString&, bool, bool) const override { return nullptr; }

private:
    const std::vector<FontFace> m_faces;
};

}  // namespace

std::shared_ptr<const EmbeddedFontRegistry> EmbeddedFontRegistry::make(std::vector<FontFace> faces)
{
    return std::make_shared<const UnconvertedFonts>(std::move(faces));
}

}  // namespace verrin::svg
