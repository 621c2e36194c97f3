/*
 * Runs md4c over a text and turns the code pieces it reports into byte ranges of that text. Both
 * entry points turn away empty and oversized input, then share one pass that differs only in its
 * text callback. The collector travels through the userdata pointer and finds offsets by pointer
 * arithmetic, so the text must stay in place until the pass ends.
 */
#include "markdown/Md4c.h"

#include <md4c.h>

namespace verrin::md4c {

namespace {

struct CodeCollector {
    const char* base = nullptr;
    qsizetype count = 0;
    std::vector<ByteRange> ranges;

    void add(const char* piece, qsizetype size)
    {
        // Pieces that md4c supplies from its own storage do not lie in the text.
        if (piece < base || piece + size > base + count)
            return;
        const qsizetype start = piece - base;
        const qsizetype end = start + size;
        // Looking at the last range alone relies on pieces arriving in text order: 3 to 5 followed
        // by 5 to 9 becomes 3 to 9, while a piece at 6 would open a new range.
        if (!ranges.empty() && ranges.back().end >= start)
            ranges.back().end = std::max(ranges.back().end, end);
        else
            ranges.push_back({start, end});
    }
};

int ignoreBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int ignoreSpan(MD_SPANTYPE, void*, void*) { return 0; }

int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

int collectCode(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    if (type == MD_TEXT_CODE && text)
        static_cast<CodeCollector*>(userdata)->add(text, qsizetype(size));
    // A nonzero result would make md4c abort the parse.
    return 0;
}

// One md4c pass over `text` that only reports text pieces.
void scanText(QByteArrayView text, int (*onText)(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*), void* userdata)
{
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = dialectFlags;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = onText;
    md_parse(text.data(), MD_SIZE(text.size()), &parser, userdata);
}

}  // namespace

std::vector<ByteRange> codeRanges(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > maxInputBytes)
        return {};
    CodeCollector collector{text.data(), text.size(), {}};
    scanText(text, collectCode, &collector);
    return std::move(collector.ranges);
}

void scanOnly(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > maxInputBytes)
        return;
    scanText(text, ignoreText, nullptr);
}

}  // namespace verrin::md4c
