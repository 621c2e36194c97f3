#pragma once

// A sanitized font in the application's font database, under a name of its
// own. It stays there while anyone holds it and is removed with the last
// holder, so a picture's fonts leave the database when the picture and its
// drawings go. Immutable: share it freely between threads.

#include "base/shaping/Typeface.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <memory>

namespace verrin {

class EmbeddedFont {
public:
    // Loads written TrueType bytes; null when the font database or the
    // shaper refuses them. Needs a QGuiApplication.
    static std::shared_ptr<const EmbeddedFont> load(const QByteArray& trueType);
    ~EmbeddedFont();
    EmbeddedFont(const EmbeddedFont&) = delete;
    EmbeddedFont& operator=(const EmbeddedFont&) = delete;

    // The family name the font database knows it by.
    const QString& family() const { return m_family; }
    // The font at 12 pixels, matched to this family only (no fallback to
    // other fonts for missing characters).
    QFont font() const;
    // The same font for shaping and outlines.
    const std::shared_ptr<const Typeface>& typeface() const { return m_typeface; }

private:
    EmbeddedFont(int id, QString family, std::shared_ptr<const Typeface> typeface)
        : m_id(id), m_family(std::move(family)), m_typeface(std::move(typeface))
    {
    }

    int m_id;
    QString m_family;
    std::shared_ptr<const Typeface> m_typeface;
};

}  // namespace verrin
