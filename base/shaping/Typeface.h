#pragma once

// One font face read by HarfBuzz: its metrics, its glyphs' outlines and what
// shaping needs. Made once and then immutable, so any number of threads may
// shape and draw with one Typeface at the same time.

#include <QByteArray>
#include <QHash>
#include <QPainterPath>
#include <QString>

#include <memory>
#include <mutex>

struct hb_font_t;

namespace verrin {

class Typeface {
public:
    // Outlines kept per face: a page of text asks for few glyphs many times,
    // while a hostile picture could ask for every glyph of a large font.
    static constexpr qsizetype maxCachedOutlines = 4096;

    // The face `index` of the font file at `path`, known by `family` and
    // `postScriptName`, or null when it cannot be read.
    static std::shared_ptr<const Typeface> fromFile(const QString& path, int index, QString family = {},
                                                    QString postScriptName = {});
    // The first face of font bytes (kept alive by the typeface), or null.
    static std::shared_ptr<const Typeface> fromData(const QByteArray& bytes);

    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    // The family and PostScript name the typeface was found by (empty for
    // fonts read from bytes).
    const QString& family() const { return m_family; }
    const QString& postScriptName() const { return m_postScriptName; }

    // Metrics in units of the em (1 is the font size): ascent and descent
    // both positive, the underline position negative below the baseline.
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double underlinePosition() const { return m_underlinePosition; }
    double underlineThickness() const { return m_underlineThickness; }
    double xHeight() const { return m_xHeight; }

    bool hasGlyph(char32_t character) const;
    // The outline of a glyph in units of the em, y up; empty when the glyph
    // has none.
    QPainterPath outline(quint32 glyph) const;
    // For shaping; scaled so that positions come in units of the em times unitsPerEm().
    hb_font_t* font() const { return m_font; }
    int unitsPerEm() const { return m_unitsPerEm; }

private:
    Typeface(hb_font_t* font, QByteArray bytes, QString family, QString postScriptName);

    hb_font_t* m_font;
    QByteArray m_bytes;
    QString m_family;
    QString m_postScriptName;
    int m_unitsPerEm = 1000;
    double m_ascent = 0.8;
    double m_descent = 0.2;
    double m_underlinePosition = -0.1;
    double m_underlineThickness = 0.05;
    double m_xHeight = 0.5;
    mutable std::mutex m_outlinesLock;
    mutable QHash<quint32, QPainterPath> m_outlines;
};

}  // namespace verrin
