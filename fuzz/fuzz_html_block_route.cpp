// Any bytes as a page's HTML block: where the parser makes the block's nodes
// straight from its tags, they must be the nodes that converting the block to
// Markdown and parsing that would give. The first byte picks the page's closed
// elements (those of the block itself, none, or every known element) and
// whether the other bytes are the block's text or each pick one of the pieces
// below, which the direct route mostly takes, so that most runs compare.

#include "FuzzCheck.h"
#include "markdown/DocumentArena.h"
#include "markdown/HTMLBlockNodes.h"
#include "markdown/HTMLMarkdown.h"
#include "markdown/MarkdownFromHTML.h"
#include "markdown/MarkdownParser.h"

#include <array>
#include <cstddef>
#include <cstdint>

using namespace verrin;

namespace {

constexpr std::array<const char*, 50> pieces{
    "<p>", "</p>", "<div>", "</div>", "<i>", "</i>", "<b>", "</b>", "<em>", "</em>", "<strong>", "</strong>",
    "<a href=\"/x\">", "<a href=x_y>", "<a href='a*b~c'>", "<a href=https://e.org/?q=1>", "<a href=?>", "<a>", "</a>", "<span class=k>", "</span>", "<dt>",
    "<blockquote>", "<!-- c -->", "<br>", "<li>", "a", "bc", "D", "7", " ", "\n", "  ", "\t", ".", ",", "!",
    "(", ")", "'", "\"", "-", "#", "w", "ww", "www", "=", "+", "%", "/",
};

QString blockText(const uint8_t* data, size_t size, bool fromPieces)
{
    if (!fromPieces)
        return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text;
    for (size_t i = 0; i < size; ++i)
        text += QLatin1StringView(pieces[data[i] % pieces.size()]);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString html = blockText(data + 1, size - 1, data[0] & 0x80);
    const int closedChoice = (data[0] & 0x7F) % 3;
    const HTMLMarkdown::ElementSet closed = closedChoice == 0 ? HTMLMarkdown::closedElementNames(html)
        : closedChoice == 1                                  ? HTMLMarkdown::ElementSet()
                                                             : HTMLMarkdown::knownElements();
    const HTMLMarkdown::ElementSet& elements =
        HTMLMarkdown::containsMarkupTag(html, closed) ? HTMLMarkdown::knownElements() : closed;
    const DocumentArena::Pointer arena = DocumentArena::make(html.size());
    HTMLBlockNodes reader(*arena);
    std::vector<Block> direct;
    if (!reader.append(html, elements, direct))
        return 0;
    const MarkdownDocument converted =
        MarkdownParser::parse(markdownFromHTML(html, elements), MarkdownParser::Macros::keep);
    FUZZ_CHECK(Blocks(direct.begin(), direct.end()) == converted.blocks);
    return 0;
}
