#pragma once

// A readable text form of a rendered page: each paragraph with its text, its
// paragraph format, decoration and groups, then its runs with their formats.
// For tests and the verrin-render tool.

#include <QHash>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <utility>
#include <vector>

namespace verrin {

class BlockGroup;

// The dump of one document, paragraph by paragraph, so that a long page can
// be written out as it goes rather than held whole. Runs of one format,
// links of one style, paragraphs of one format and of one group share their
// texts, made once (a link's address lies beside its format, and is put in
// its style's text): one RenderDump serves one document, which does not
// change meanwhile.
class RenderDump {
public:
    QString paragraph(const QTextBlock& block);

private:
    // A run's format text, a link's in two parts around its address.
    struct FormatParts {
        QString text;       // all of it, or what comes before a link's address
        QString afterLink;  // what comes after a link's address
        bool isLink = false;
    };
    const FormatParts& formatParts(const QTextFragment& fragment);
    // The text of a format laid over a paragraph's runs.
    const QString& overlayFormatText(const QTextCharFormat& format);
    const QString& styleText(const QTextBlock& block);
    const QString& groupText(const BlockGroup* group);

    QHash<int, FormatParts> m_formats;  // by the document's format index
    // The few formats laid over runs (code tokens, list markers), and their texts.
    std::vector<std::pair<QTextCharFormat, QString>> m_overlayFormats;
    QHash<int, QString> m_styles;   // the document's block format index to its text
    QHash<const BlockGroup*, QString> m_groups;
    QString m_paragraph;  // the last paragraph's dump
};

QString dumpRenderedText(const QTextDocument& document);

}  // namespace verrin
