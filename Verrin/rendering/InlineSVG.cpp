#include "Verrin/rendering/InlineSVG.h"

#include "svg/SVGImage.h"

#include <QCryptographicHash>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace verrin {

namespace {

// Pictures whose sizes are remembered, the least recently asked for
// forgotten first; each costs its digest and a size.
constexpr size_t rememberedPictures = 64;

}  // namespace

std::optional<QSizeF> inlineSVGSize(const QByteArray& bytes)
{
    static std::mutex lock;
    static std::vector<std::pair<QByteArray, std::optional<QSizeF>>> remembered;  // most recent last
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    {
        const std::lock_guard held(lock);
        const auto found = std::find_if(remembered.begin(), remembered.end(),
                                        [&](const auto& entry) { return entry.first == digest; });
        if (found != remembered.end()) {
            std::rotate(found, found + 1, remembered.end());
            return remembered.back().second;
        }
    }
    const std::shared_ptr<const SVGImage> picture = SVGImage::load(bytes, SVGImage::EmbeddedFonts::ignored);
    const std::optional<QSizeF> size = picture ? std::optional(picture->size()) : std::nullopt;
    const std::lock_guard held(lock);
    if (remembered.size() >= rememberedPictures)
        remembered.erase(remembered.begin());
    remembered.emplace_back(digest, size);
    return size;
}

}  // namespace verrin
