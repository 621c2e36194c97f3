#pragma once

// Text with a character format per run, built by appending. The renderer
// assembles paragraphs in it and writes them into a QTextDocument at the end.
// A run inside a link keeps the link's address beside its format: most links
// go to addresses of their own, and the document would otherwise hold a
// format of its own for each.

#include <QString>
#include <QTextCharFormat>

#include <vector>

namespace verrin {

class AttributedText {
public:
    struct Run {
        Run(QString text, QTextCharFormat format, QString link = {})
            : text(std::move(text)), format(std::move(format)), link(std::move(link))
        {
        }
        // Moved without throwing, so that a growing paragraph moves its runs
        // rather than copying them: Qt's formats have no moves, and a copy of
        // one only counts a reference.
        Run(Run&&) noexcept = default;
        Run& operator=(Run&&) noexcept = default;
        Run(const Run&) = default;
        Run& operator=(const Run&) = default;

        QString text;
        QTextCharFormat format;
        QString link;  // the address of the link the run lies in; empty outside links
    };

    AttributedText() = default;
    AttributedText(const QString& text, const QTextCharFormat& format) { append(text, format); }

    // Appends, joining the last run when the formats and links are equal.
    void append(const QString& text, const QTextCharFormat& format, const QString& link = {});
    void append(const AttributedText& other);
    // ... taking the runs of `other`, left empty.
    void append(AttributedText&& other);
    void prepend(const AttributedText& other);
    // Puts a run in front, apart from the first run even in its format:
    // joining them would copy the first run's text.
    void prependApart(const QString& text, const QTextCharFormat& format);
    // Merges `format` into every run.
    void merge(const QTextCharFormat& format);
    // Gives every run the format `replace` makes of its own.
    template <typename Replace>
    void replaceFormats(const Replace& replace)
    {
        for (Run& run : m_runs)
            run.format = replace(run.format);
    }
    // Puts every run in the link to `address`.
    void linkTo(const QString& address);
    // Whether text in `format` and `link` would join the last run rather
    // than begin one.
    bool joins(const QTextCharFormat& format, const QString& link = {}) const;
    // The text cut at line separators (U+2028) into pieces of at most
    // `lines` lines and, where its lines allow, about `characters`
    // characters; the separators at the cuts are dropped. The runs not cut
    // move into the pieces.
    std::vector<AttributedText> splitLines(qsizetype lines, qsizetype characters) &&;
    // Where splitLines cuts: asked about each line separator in text order.
    class LineCuts {
    public:
        LineCuts(qsizetype lines, qsizetype characters) : m_maxLines(lines), m_maxCharacters(characters) {}
        // Whether the text is cut at the separator at `position` of the
        // whole text.
        bool cutsAt(qsizetype position);

    private:
        qsizetype m_maxLines;
        qsizetype m_maxCharacters;
        qsizetype m_lines = 1;  // in the piece so far
        qsizetype m_start = 0;  // of the piece, in the whole text
    };

    const std::vector<Run>& runs() const { return m_runs; }
    qsizetype length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool hasProperty(int property) const;
    QTextCharFormat lastFormat() const;
    QString text() const;

private:
    void append(Run&& run);

    std::vector<Run> m_runs;
    qsizetype m_length = 0;
};

}  // namespace verrin
