/*
 * Picks a face for a requested family, weight and slant and turns it into a loaded font on demand.
 * The font method chooses an index in m_faces, which is const and so needs no lock, then looks up
 * or converts that face under m_lock. The same lock guards the work total and the separate cache
 * of resolved typefaces.
 */
#include "fonts/EmbeddedFonts.h"

#include "fonts/FontFile.h"
#include "fonts/FontWriter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace verrin {

namespace {

// Numbers the fonts of the whole process, so no two get the same name.
std::atomic<std::int64_t> fontsMade{0};

QString nextPostScriptName()
{
    std::int64_t current = fontsMade.load();
    // A failed exchange stores the value it found in current, so the next try starts from it.
    while (!fontsMade.compare_exchange_weak(current, current + 1)) {
    }
    return QString::fromLatin1(EmbeddedFonts::namePrefix) + QString::number(current + 1);
}

}  // namespace

EmbeddedFonts::EmbeddedFonts(std::vector<FontFace> faces)
    : m_faces([&] {
          if (faces.size() > maxFaces)
              faces.resize(maxFaces);
          return std::move(faces);
      }())
{
}

int EmbeddedFonts::chooseFace(const QString& family, Weight weight, Slant slant) const
{
    const bool italic = slant == Slant::italic;
    bool anySlantMatches = false;
    for (const FontFace& face : m_faces)
        anySlantMatches |= face.family() == family && face.italic() == italic;
    const int target = weight == Weight::bold ? 700 : 400;
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < int(m_faces.size()); ++i) {
        const FontFace& face = m_faces[std::size_t(i)];
        // Slant filters only if some face of the family has it; otherwise the other slant is
        // accepted.
        if (face.family() != family || (anySlantMatches && face.italic() != italic))
            continue;
        // For bold, a face of 300 to 600 is 100 away and beats one fixed at 400, which is 300
        // away. Ties keep the earlier face.
        const int distance = face.minWeight() <= target && target <= face.maxWeight()
            ? 0
            : std::min(std::abs(face.minWeight() - target), std::abs(face.maxWeight() - target));
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::shared_ptr<const EmbeddedFont> EmbeddedFonts::font(const QString& family, Weight weight, Slant slant)
{
    const int index = chooseFace(family, weight, slant);
    if (index < 0)
        return nullptr;
    const std::lock_guard<std::mutex> locked(m_lock);
    if (const auto found = m_made.find(index); found != m_made.end())
        return found->second;
    std::shared_ptr<const EmbeddedFont> made = convert(m_faces[std::size_t(index)]);
    m_made.emplace(index, made);
    return made;
}

// Expects the caller to hold m_lock, as it changes m_spent.
std::shared_ptr<const EmbeddedFont> EmbeddedFonts::convert(const FontFace& face)
{
    const std::optional<QByteArray> bytes = face.decodedSource();
    if (!bytes)
        return nullptr;
    FontBudget budget{0, std::min(pictureBudget - m_spent, fontBudget)};
    std::optional<FontFile> font;
    try {
        font = FontFile::read(*bytes, budget);
    } catch (const FontFailure&) {
    }
    // Runs after a failed read too, so broken fonts use up the picture's budget.
    m_spent += budget.spent;
    if (!font)
        return nullptr;
    return EmbeddedFont::load(FontWriter::write(*font, nextPostScriptName()));
}

std::shared_ptr<const Typeface> EmbeddedFonts::resolved(const QString& key) const
{
    const std::lock_guard<std::mutex> locked(m_lock);
    // Null means either no entry or a stored null.
    return m_found.value(key);
}

void EmbeddedFonts::keepResolved(const QString& key, std::shared_ptr<const Typeface> font)
{
    const std::lock_guard<std::mutex> locked(m_lock);
    // When full, new keys are dropped and nothing is evicted.
    if (m_found.size() < maxResolved)
        m_found.insert(key, std::move(font));
}

std::int64_t EmbeddedFonts::spent() const
{
    const std::lock_guard<std::mutex> locked(m_lock);
    return m_spent;
}

}  // namespace verrin
