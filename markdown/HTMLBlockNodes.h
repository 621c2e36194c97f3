#pragma once

// The nodes of a page's HTML block made straight from its tags, for the blocks
// whose Markdown conversion (markdownFromHTML) would read back plainly:
// paragraphs of text with emphasis, strong text and links. The parser would
// otherwise convert each block and parse the result again, which costs more
// than the rest of the block's page around it. Whatever this cannot match
// cheaply and exactly (lists, headings, pictures, code, tables, text with
// Markdown punctuation, emphasis whose delimiters might pair differently) is
// declined, and the caller converts that block.

#include "markdown/HTMLMarkdown.h"
#include "markdown/MarkdownDocument.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace verrin {

class DocumentArena;

class HTMLBlockNodes {
public:
    explicit HTMLBlockNodes(DocumentArena& arena) : m_arena(arena) {}

    // Appends the blocks that markdownFromHTML(html, elements), parsed as a
    // page of its own, would give, and returns true; returns false and
    // appends nothing when the block needs the converter.
    bool append(QStringView html, const HTMLMarkdown::ElementSet& elements, std::vector<Block>& blocks);

private:
    struct Token {
        enum class Kind { text, emphasis, strong, close, link, linkEnd, paragraphEnd };
        Kind kind;
        qsizetype start = 0;  // of its text in m_text (text) or of its destination (link)
        qsizetype end = 0;
    };
    // What the Markdown written so far ends with, as emphasis delimiters and
    // link brackets see it.
    enum class Last { lineStart, alphanumeric, space, punctuation, bang, opener, closer, linkStart };
    struct OpenLink {
        bool written = false;     // it has a destination, so the converter writes it as a link
        std::size_t markers = 0;  // the emphasis open around it
    };

    DocumentArena& m_arena;
    QString m_text;  // the tokens' texts and destinations, one after another
    std::vector<Token> m_tokens;
    std::vector<Token::Kind> m_markers;  // open emphasis, innermost last
    std::vector<OpenLink> m_links;
    int m_writtenLinks = 0;
    Last m_last = Last::lineStart;
    std::vector<Inline> m_inlines;
    std::vector<std::pair<Token, std::size_t>> m_frames;

    bool read(QStringView html, const HTMLMarkdown::ElementSet& elements);
    bool readTag(const HTMLMarkdown::Tag& tag);
    bool readText(QStringView source);
    bool openLink(const HTMLMarkdown::Tag& tag);
    bool closeLink();
    bool openMarker(Token::Kind kind);
    bool closeMarker();
    bool endParagraph();
    void addText(QStringView text);
    void build(std::vector<Block>& blocks);
    Inlines takeInlines(std::size_t start);
};

}  // namespace verrin
