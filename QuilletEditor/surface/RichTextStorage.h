#pragma once

// The text storage of one text block: a QTextDocument (what the text view
// edits) kept in step with the editor's attributed text (what the controller
// and the storage serializer read). The editor's keys travel in the
// document's character formats as user properties (QTextFormat::UserProperty
// plus the key's id); fonts, colours, strikethrough and underline are the
// formats' own properties, so the text view shows them. The line feed that
// ends a displayed paragraph is the document's block separator: its
// attributes are user properties of that block's format, which also carries
// the paragraph style as margins and tab stops.
//
// Every change of the document, whoever makes it, is read back into the
// attributed text from the document's contentsChange, so typing costs what
// the typed characters hold. Decoded attributes are kept per format index,
// so that equal formats give attributes of one identity, which the storage
// serializer's caches find again.

#include "QuilletEditor/AttributedString.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace verrin {

class RichTextStorage : public QObject {
    Q_OBJECT
public:
    explicit RichTextStorage(QTextDocument* document, QObject* parent = nullptr);

    QTextDocument* document() const { return m_document; }
    const AttributedString& text() const { return m_text; }
    qsizetype length() const { return m_text.length(); }

    // Replaces the whole text.
    void setText(const AttributedString& text);
    // Replaces a range by attributed text, as one edit of the document.
    void replace(CharacterRange range, const AttributedString& replacement);
    // Gives every run inside the range the attributes `change` makes of its own.
    void changeAttributes(CharacterRange range, const std::function<void(TextAttributes&)>& change);

    static QTextCharFormat charFormat(const TextAttributes& attributes);
    // The format of the block that a line feed with these attributes ends.
    static QTextBlockFormat blockFormat(const TextAttributes& lineFeed);
    // The attributes of a character or a block separator with this format.
    static TextAttributes attributes(const QTextCharFormat& format);
    static TextAttributes lineFeedAttributes(const QTextBlockFormat& format);

    // Whether replacing the range would cut a raw block: an insertion point
    // inside one, or a range that takes part of one and not the whole.
    static bool cutsRawBlock(const AttributedString& text, CharacterRange range);

Q_SIGNALS:
    // The document took a change that cut a raw block (a way in that the
    // text view's own guards did not see); the owner renders the block again.
    void rawBlockCut();

private:
    void contentsChanged(int position, int removed, int added);
    // The document's characters in [position, position + length) as attributed text.
    AttributedString read(qsizetype position, qsizetype length);
    const TextAttributes& charAttributes(const QTextFragment& fragment);
    const TextAttributes& separatorAttributes(const QTextBlock& block);
    void insert(QTextCursor& cursor, const AttributedString& text);
    // Gives the characters of the range that their styled face cannot draw
    // a plainer face of their font, keeping the font they have.
    void showPlainerFaces(QTextCursor& cursor, qsizetype position, qsizetype length);
    std::vector<std::pair<CharacterRange, QTextCharFormat>> plainerFaces(qsizetype position, qsizetype length) const;
    // Notes typed text that may need a plainer face, shown once the event
    // loop is back (showTypedFaces).
    void noteUnshownFaces(qsizetype start, qsizetype length);
    void showTypedFaces();

    // The typed text not looked at yet: from `start` to `fromEnd` characters
    // before the end of the text.
    struct UnshownFaces {
        qsizetype start = 0;
        qsizetype fromEnd = 0;
    };

    QPointer<QTextDocument> m_document;
    AttributedString m_text;
    QHash<int, TextAttributes> m_charCache;
    QHash<int, TextAttributes> m_blockCache;
    std::optional<UnshownFaces> m_unshownFaces;
    // The change under way is the storage's own, which shows plainer faces itself.
    bool m_facesShown = false;
};

}  // namespace verrin
