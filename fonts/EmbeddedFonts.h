#pragma once

// The embedded fonts of one SVG picture: its @font-face faces, each converted
// on its first use into a sanitized font (read into a FontFile, written again
// by FontWriter, loaded from those new bytes, never from the embedded ones)
// and remembered, a failure included, so a broken face costs its work once.
// Work is bounded per font and per picture.
//
// Thread-safe: a picture may be drawn on several threads at once. The
// conversions of one picture run one at a time under its lock.

#include "fonts/EmbeddedFont.h"
#include "fonts/FontFace.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace verrin {

class EmbeddedFonts {
public:
    // Work units one font may use, and all fonts of one picture together.
    static constexpr std::int64_t fontBudget = 4000000;
    static constexpr std::int64_t pictureBudget = 8000000;
    // A picture keeps at most this many faces: each may cost a conversion.
    static constexpr std::size_t maxFaces = 32;
    // The text drawing's cache of resolved fonts holds at most this many.
    static constexpr qsizetype maxResolved = 256;
    // The PostScript names of the fonts made are this plus a process-wide number.
    static constexpr const char* namePrefix = "DEROvavOrav-";

    enum class Weight { regular, bold };
    enum class Slant { upright, italic };

    // Faces beyond maxFaces are dropped.
    explicit EmbeddedFonts(std::vector<FontFace> faces);
    EmbeddedFonts(const EmbeddedFonts&) = delete;
    EmbeddedFonts& operator=(const EmbeddedFonts&) = delete;

    const std::vector<FontFace>& faces() const { return m_faces; }

    // The font of the best face of `family` (lowercased and trimmed by the
    // caller), or null when the picture has no usable face of that family.
    // Takes the lock: never call it while holding it.
    std::shared_ptr<const EmbeddedFont> font(const QString& family, Weight weight, Slant slant);

    // The text drawing's per-picture cache of resolved fonts, by a key of its
    // own making; an entry is added only while fewer than maxResolved are kept.
    std::shared_ptr<const Typeface> resolved(const QString& key) const;
    void keepResolved(const QString& key, std::shared_ptr<const Typeface> font);

    // The work all conversions have charged so far.
    std::int64_t spent() const;

private:
    // The face the lookup uses, or -1.
    int chooseFace(const QString& family, Weight weight, Slant slant) const;
    std::shared_ptr<const EmbeddedFont> convert(const FontFace& face);

    const std::vector<FontFace> m_faces;
    mutable std::mutex m_lock;
    std::unordered_map<int, std::shared_ptr<const EmbeddedFont>> m_made;
    QHash<QString, std::shared_ptr<const Typeface>> m_found;
    std::int64_t m_spent = 0;
};

}  // namespace verrin
