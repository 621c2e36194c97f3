#pragma once

// One @font-face rule of an SVG picture's style sheet: the family it names,
// its weights and style, and its data: source. Only data: URIs in Base64 are
// sources: a picture never makes the program fetch a font.

#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringView>

#include <optional>

namespace verrin {

class FontFace {
public:
    // The longest data: URI decoded: 2 MiB of font in Base64 with line breaks.
    static constexpr qsizetype maxSourceBytes = 2800298;

    // The face a @font-face block (the text between its braces, `length`
    // characters of `text` from `start`; -1 for the rest) describes, or none
    // when it names no family or no usable source. The source shares `text`'s
    // storage: no Base64 is copied.
    static std::optional<FontFace> parse(const QString& text, qsizetype start = 0, qsizetype length = -1);

    // Lowercased, never empty.
    const QString& family() const { return m_family; }
    int minWeight() const { return m_minWeight; }
    int maxWeight() const { return m_maxWeight; }
    bool italic() const { return m_italic; }
    // The data: URI as written.
    QStringView source() const { return QStringView(m_text).mid(m_sourceStart, m_sourceLength); }

    // The font bytes of the source, or none when it is not Base64 data of at
    // most maxSourceBytes.
    std::optional<QByteArray> decodedSource() const;

private:
    QString m_family;
    int m_minWeight = 400;
    int m_maxWeight = 400;
    bool m_italic = false;
    QString m_text;
    qsizetype m_sourceStart = 0;
    qsizetype m_sourceLength = 0;
};

}  // namespace verrin
