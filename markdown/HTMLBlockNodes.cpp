#include "markdown/HTMLBlockNodes.h"

#include "markdown/DocumentArena.h"
#include "markdown/MarkdownFromHTML.h"

#include <string_view>

namespace verrin {

namespace HTMLBlockText {

namespace {

// Emphasis nested deeper is left to the converter, which stops writing
// markers at its own, larger depth.
constexpr std::size_t maxOpenMarkers = 16;

bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAlphanumeric(char16_t c) { return isLetter(c) || (c >= u'0' && c <= u'9'); }
bool isSpaceUnit(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Punctuation that the converter writes as it stands and that Markdown reads
// back as itself anywhere but at the start of a line (where a paragraph's
// text must begin with a letter). The others are escaped, start autolinks,
// entities or math, or ("!" before a link) make a picture.
bool isPlainPunctuation(char16_t c)
{
    return std::u16string_view(u".,;?!'\"()/%+=#-").find(c) != std::u16string_view::npos;
}

// Characters a destination may hold to be written in angle brackets as it
// stands and read back unchanged: no references, escapes, brackets, code or
// math delimiters.
bool isPlainDestinationUnit(char16_t c)
{
    return c > u' ' && c < 0x7F && std::u16string_view(u"&<>\\`$[]\"'|").find(c) == std::u16string_view::npos;
}

// Whether a destination written in angle brackets stays one: after "<", a "?"
// or "!" would open a processing instruction, a comment or a declaration,
// raw HTML that runs on to a later link's brackets.
bool isPlainDestination(QStringView destination)
{
    if (destination.isEmpty() || destination.front() == u'?' || destination.front() == u'!')
        return false;
    for (QChar unit : destination)
        if (!isPlainDestinationUnit(unit.unicode()))
            return false;
    return true;
}

// Elements the converter writes as something other than paragraphs,
// emphasis and links (or skips with their content): left to it.
const HTMLMarkdown::ElementSet& elementsConvertedElsewhere()
{
    static const HTMLMarkdown::ElementSet names{u"br", u"code", u"ul", u"ol", u"li", u"h1", u"h2", u"h3",
                                                u"h4", u"h5", u"h6", u"img", u"pre", u"table", u"script",
                                                u"style", u"svg", u"math"};
    return names;
}

// Whether the "." at `dot` ends a "www." that permissive autolinks would take up.
bool endsWebAddressStart(const QChar* dot, qsizetype unitsBefore)
{
    if (unitsBefore < 3)
        return false;
    for (int i = 1; i <= 3; ++i)
        if ((dot[-i].unicode() | 0x20) != u'w')
            return false;
    return true;
}

}  // namespace

}  // namespace HTMLBlockText

bool HTMLBlockNodes::append(QStringView html, const HTMLMarkdown::ElementSet& elements, std::vector<Block>& blocks)
{
    if (!read(html, elements))
        return false;
    build(blocks);
    return true;
}

bool HTMLBlockNodes::read(QStringView html, const HTMLMarkdown::ElementSet& elements)
{
    m_text.resize(0);
    m_tokens.clear();
    m_markers.clear();
    m_links.clear();
    m_writtenLinks = 0;
    m_last = Last::lineStart;
    if (html.size() > maxPageHTMLLength)
        return false;
    qsizetype position = 0;
    while (const auto tag = HTMLMarkdown::nextTag(html, position)) {
        if (!readText(html.sliced(position, tag->start - position)))
            return false;
        position = tag->end;
        // A tag that is no markup stays as text, which would be escaped.
        if (!HTMLMarkdown::isMarkupTag(*tag, elements) || !readTag(*tag))
            return false;
    }
    return readText(html.sliced(position)) && endParagraph();
}

bool HTMLBlockNodes::readTag(const HTMLMarkdown::Tag& tag)
{
    if (tag.isDeclarationOrComment())
        return true;
    if (HTMLMarkdown::paragraphElements().contains(tag))
        return endParagraph();
    if (HTMLMarkdown::emphasisElements().contains(tag))
        return tag.closing ? closeMarker() : openMarker(Token::Kind::emphasis);
    if (HTMLMarkdown::strongElements().contains(tag))
        return tag.closing ? closeMarker() : openMarker(Token::Kind::strong);
    if (tag.is(u"a"))
        return tag.closing ? closeLink() : openLink(tag);
    // Any other element is skipped with its tags; its content stays.
    return !HTMLBlockText::elementsConvertedElsewhere().contains(tag);
}

// The converter's text: white space runs as one space, the one that opens a
// line dropped.
bool HTMLBlockNodes::readText(QStringView source)
{
    if (source.isEmpty())
        return true;
    const bool joins = !m_tokens.empty() && m_tokens.back().kind == Token::Kind::text;
    const qsizetype tokenStart = joins ? m_tokens.back().start : m_text.size();
    const qsizetype start = m_text.size();
    m_text.resize(start + source.size());
    QChar* const text = m_text.data();
    qsizetype end = start;
    bool inSpace = false;
    for (QChar unit : source) {
        const char16_t c = unit.unicode();
        if (HTMLBlockText::isSpaceUnit(c)) {
            if (!inSpace && (m_last != Last::lineStart || end > start))
                text[end++] = u' ';
            inSpace = true;
            continue;
        }
        // Permissive autolinks would find a "www." address.
        const bool fits = HTMLBlockText::isAlphanumeric(c)
            || (HTMLBlockText::isPlainPunctuation(c)
                && !(c == u'.' && HTMLBlockText::endsWebAddressStart(text + end, end - tokenStart)));
        if (!fits) {
            m_text.truncate(start);
            return false;
        }
        text[end++] = unit;
        inSpace = false;
    }
    m_text.truncate(end);
    if (end == start)
        return true;
    const char16_t first = text[start].unicode();
    const char16_t last = text[end - 1].unicode();
    // Emphasis opens before a letter or digit and closes before anything else, so
    // that neither delimiter can also do the other's work.
    const bool fits = m_last == Last::opener ? HTMLBlockText::isAlphanumeric(first)
        : m_last == Last::closer             ? !HTMLBlockText::isAlphanumeric(first)
        : m_last == Last::linkStart          ? first != u' '
        : m_last == Last::lineStart          ? HTMLBlockText::isLetter(first)
                                             : true;
    if (!fits)
        return false;
    if (joins)
        m_tokens.back().end = end;
    else
        m_tokens.push_back({Token::Kind::text, start, end});
    m_last = HTMLBlockText::isAlphanumeric(last) ? Last::alphanumeric
        : last == u' '                          ? Last::space
        : last == u'!'                          ? Last::bang
                                                : Last::punctuation;
    return true;
}

bool HTMLBlockNodes::openMarker(Token::Kind kind)
{
    const bool fits = m_last == Last::lineStart || m_last == Last::space || m_last == Last::punctuation
        || m_last == Last::bang || m_last == Last::linkStart;
    if (!fits || m_markers.size() >= HTMLBlockText::maxOpenMarkers)
        return false;
    m_markers.push_back(kind);
    m_tokens.push_back({kind});
    m_last = Last::opener;
    return true;
}

// The converter closes the innermost marker, whichever tag closes.
bool HTMLBlockNodes::closeMarker()
{
    if (m_markers.empty())
        return true;
    if (m_last != Last::alphanumeric)
        return false;
    for (const OpenLink& link : m_links)
        if (link.written && link.markers == m_markers.size())
            return false;  // it would close across the link's bracket
    m_markers.pop_back();
    m_tokens.push_back({Token::Kind::close});
    m_last = Last::closer;
    return true;
}

bool HTMLBlockNodes::openLink(const HTMLMarkdown::Tag& tag)
{
    // A destination with references is left to the converter, so the written one is the decoded one.
    const std::optional<QStringView> destination = HTMLMarkdown::writtenAttributeValue(u"href", tag.attributes);
    if (!destination) {
        m_links.push_back({false, 0});
        return true;
    }
    // A link in a link, or "![", reads otherwise.
    if (m_writtenLinks > 0 || m_last == Last::opener || m_last == Last::bang
        || !HTMLBlockText::isPlainDestination(*destination))
        return false;
    const qsizetype start = m_text.size();
    m_text += *destination;
    m_tokens.push_back({Token::Kind::link, start, m_text.size()});
    m_links.push_back({true, m_markers.size()});
    ++m_writtenLinks;
    m_last = Last::linkStart;
    return true;
}

bool HTMLBlockNodes::closeLink()
{
    if (m_links.empty())
        return true;
    const OpenLink link = m_links.back();
    m_links.pop_back();
    if (!link.written)
        return true;
    --m_writtenLinks;
    const bool fits = m_last == Last::alphanumeric || m_last == Last::punctuation || m_last == Last::bang
        || m_last == Last::closer;
    if (!fits || link.markers != m_markers.size())
        return false;
    m_tokens.push_back({Token::Kind::linkEnd});
    m_last = Last::punctuation;
    return true;
}

// Open emphasis closes at a paragraph's end; a link cannot.
bool HTMLBlockNodes::endParagraph()
{
    while (!m_markers.empty())
        if (!closeMarker())
            return false;
    if (m_writtenLinks > 0)
        return false;
    if (!m_tokens.empty() && m_tokens.back().kind == Token::Kind::text) {
        // A paragraph's trailing spaces are not its text.
        Token& text = m_tokens.back();
        while (text.end > text.start && m_text[text.end - 1] == u' ')
            --text.end;
        if (text.end == text.start)
            m_tokens.pop_back();
    }
    if (!m_tokens.empty() && m_tokens.back().kind != Token::Kind::paragraphEnd)
        m_tokens.push_back({Token::Kind::paragraphEnd});
    m_last = Last::lineStart;
    return true;
}

void HTMLBlockNodes::addText(QStringView text)
{
    m_inlines.push_back(m_arena.textNode(text));
}

Inlines HTMLBlockNodes::takeInlines(std::size_t start)
{
    const auto from = m_inlines.begin() + std::ptrdiff_t(start);
    Inlines taken(std::make_move_iterator(from), std::make_move_iterator(m_inlines.end()), m_arena.resource());
    m_inlines.erase(from, m_inlines.end());
    return taken;
}

void HTMLBlockNodes::build(std::vector<Block>& blocks)
{
    m_inlines.clear();
    m_frames.clear();
    const QStringView text = m_text;
    for (const Token& token : m_tokens) {
        switch (token.kind) {
        case Token::Kind::text:
            addText(text.sliced(token.start, token.end - token.start));
            break;
        case Token::Kind::emphasis:
        case Token::Kind::strong:
        case Token::Kind::link:
            m_frames.emplace_back(token, m_inlines.size());
            break;
        case Token::Kind::close:
        case Token::Kind::linkEnd: {
            const auto [opened, start] = m_frames.back();
            m_frames.pop_back();
            if (opened.kind == Token::Kind::emphasis)
                m_inlines.push_back(m_arena.node(Inline::Emphasis{takeInlines(start)}));
            else if (opened.kind == Token::Kind::strong)
                m_inlines.push_back(m_arena.node(Inline::Strong{takeInlines(start)}));
            else
                m_inlines.push_back(m_arena.node(Inline::Link{
                    m_arena.text(text.sliced(opened.start, opened.end - opened.start)), std::nullopt, takeInlines(start)}));
            break;
        }
        case Token::Kind::paragraphEnd:
            blocks.push_back(m_arena.node(Block::Paragraph{takeInlines(0)}));
            break;
        }
    }
}

}  // namespace verrin
