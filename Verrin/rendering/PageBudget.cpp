/*
 * Counts bytes down; one charge too large makes all later ones fail, however small.
 */
#include "Verrin/rendering/PageBudget.h"

namespace verrin {

bool PageBudget::charge(Piece piece, qint64 count)
{
    const qint64 bytes = cost(piece) * count;
    if (m_spent || bytes > m_left) {
        m_spent = true;
        return false;
    }
    m_left -= bytes;
    return true;
}

}  // namespace verrin
