// Any bytes as an HTML fragment, as feed HTML and as an HTML block of a page.

#include "markdown/HTMLMarkdown.h"
#include "markdown/MarkdownFromHTML.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)verrin::markdownFromHTML(html);
    (void)verrin::markdownFromHTML(html, verrin::HTMLMarkdown::closedElementNames(html));
    (void)verrin::markdownFromHTML(html, verrin::HTMLMarkdown::knownElements());
    return 0;
}
