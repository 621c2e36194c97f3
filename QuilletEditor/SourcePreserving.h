#pragma once

// The author's wording kept: the editor publishes its whole document in its
// canonical form, which differs from the author's text in many harmless ways
// (emphasis and list characters, escapes, reference links written inline,
// blank-line runs, LF for CR LF). Built from the author's text (`source`) and
// the editor's writing of it (`base`), a SourcePreserving turns the editor's
// current output into the text to publish: the author's text itself while
// nothing changed, else a text whose canonical form is exactly the output, so
// keeping the author's wording never changes what the document says. When no
// such text is found, the output with the author's link reference
// definitions after it.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace verrin {

class SourcePreserving {
public:
    // Stands in before the first real construction (both texts empty).
    SourcePreserving() : SourcePreserving(QString(), QString()) {}
    SourcePreserving(const QString& source, const QString& base);

    // `output` is the editor's canonical Markdown of its current blocks.
    QString preserveSource(const QString& output) const;

    // The parts of source preserving, for tests.
    struct ListMarker {
        QString indent;
        QString number;
        QChar marker;
        bool ordered = false;
    };
    static std::optional<ListMarker> listMarker(QStringView line);
    static QStringList listMarkerAlternatives(const QString& text);

    bool usesCRLF() const { return m_crlf; }
    int longestBlank() const { return m_longestBlank; }

private:
    QString finished(QString text) const;
    QString appendDefinitions(const QString& output) const;

    QStringList m_source;  // the author's blocks
    QStringList m_base;    // the editor's blocks
    QStringList m_baseNormalized;  // the same in their canonical composition
    QString m_baseText;    // the base with one line feed after it
    QString m_sourceText;  // the normalised source with one line feed after it
    std::vector<std::optional<qsizetype>> m_sourceBlock;  // per base block, the source block it came from
    std::vector<bool> m_definitions;  // per source block: it holds definitions only
    bool m_crlf = false;
    int m_longestBlank = 1;
};

}  // namespace verrin
