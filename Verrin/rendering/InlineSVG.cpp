#include "Verrin/rendering/InlineSVG.h"

#include "svg/SVGImage.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace verrin {

namespace {

// Pictures remembered, the least recently asked for forgotten first, and
// the bytes of their sources and addresses, so that a few huge ones cannot
// pile up.
constexpr size_t rememberedPictures = 64;
constexpr qsizetype rememberedBytes = 32 * 1024 * 1024;

// A picture is known by its bytes themselves: comparing them is faster
// than any digest of them.
struct Remembered {
    QByteArray bytes;
    std::shared_ptr<const InlineSVG> picture;  // null: no picture
};

// The source's bytes, and the address's characters twice: as text and parsed.
qsizetype bytesOf(const Remembered& entry)
{
    return entry.bytes.size() + (entry.picture ? 4 * entry.picture->text.size() : 0);
}

std::shared_ptr<const InlineSVG> read(const QByteArray& bytes)
{
    const std::shared_ptr<const SVGImage> picture = SVGImage::load(bytes, SVGImage::EmbeddedFonts::ignored);
    if (!picture)
        return nullptr;
    const QString text = QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(bytes.toBase64());
    const std::optional<URL> address = URL::parse(text);
    if (!address)
        return nullptr;
    return std::make_shared<const InlineSVG>(InlineSVG{text, *address, picture->size()});
}

std::mutex rememberedLock;
std::vector<Remembered> remembered;  // most recent last

}  // namespace

std::shared_ptr<const InlineSVG> inlineSVG(const QByteArray& bytes)
{
    {
        const std::lock_guard held(rememberedLock);
        const auto found = std::find_if(remembered.begin(), remembered.end(),
                                        [&](const Remembered& entry) { return entry.bytes == bytes; });
        if (found != remembered.end()) {
            std::rotate(found, found + 1, remembered.end());
            return remembered.back().picture;
        }
    }
    std::shared_ptr<const InlineSVG> picture = read(bytes);
    const std::lock_guard held(rememberedLock);
    remembered.push_back({bytes, picture});
    qsizetype total = 0;
    for (const Remembered& entry : remembered)
        total += bytesOf(entry);
    while (remembered.size() > 1 && (remembered.size() > rememberedPictures || total > rememberedBytes)) {
        total -= bytesOf(remembered.front());
        remembered.erase(remembered.begin());
    }
    return picture;
}

std::shared_ptr<const InlineSVG> rememberedInlineSVG(const QString& text)
{
    const std::lock_guard held(rememberedLock);
    const auto found = std::find_if(remembered.begin(), remembered.end(), [&](const Remembered& entry) {
        return entry.picture && entry.picture->text == text;
    });
    return found != remembered.end() ? found->picture : nullptr;
}

}  // namespace verrin
