/*
 * Registers font bytes with Qt's font database after the shaper has accepted them, and hands the
 * database id to the new object, whose destructor gives it up.
 */
#include "fonts/EmbeddedFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace verrin {

std::shared_ptr<const EmbeddedFont> EmbeddedFont::load(const QByteArray& trueType)
{
    std::shared_ptr<const Typeface> typeface = Typeface::fromData(trueType);
    if (!typeface)
        return nullptr;
    const int id = QFontDatabase::addApplicationFontFromData(trueType);
    if (id < 0)
        return nullptr;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // No object owns the id yet, so this exit must remove the registration itself.
    if (families.isEmpty()) {
        QFontDatabase::removeApplicationFont(id);
        return nullptr;
    }
    return std::shared_ptr<const EmbeddedFont>(new EmbeddedFont(id, families.front(), std::move(typeface)));
}

EmbeddedFont::~EmbeddedFont()
{
    QFontDatabase::removeApplicationFont(m_id);
}

QFont EmbeddedFont::font() const
{
    QFont font(m_family);
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

}  // namespace verrin
