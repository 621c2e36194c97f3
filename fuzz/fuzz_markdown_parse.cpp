// Any bytes as a Markdown page, with and without page macros.

#include "markdown/MarkdownParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    using verrin::MarkdownParser::Macros;
    const verrin::MarkdownDocument document = verrin::MarkdownParser::parse(text, size % 2 ? Macros::expand : Macros::keep);
    (void)document.title();
    (void)verrin::blocksPlainText(document.blocks);
    return 0;
}
