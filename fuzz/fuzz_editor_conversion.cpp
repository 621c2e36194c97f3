// Any bytes as the Markdown of a page edited in the rich editor: its
// canonical form, whole and in pieces, and the source merge, with the
// conversion's invariants checked.

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/SourcePreserving.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace verrin;

namespace {

// Pages longer than this are cut: each input is converted several times.
constexpr std::size_t maxInputBytes = 64 * 1024;

// Says which invariant broke, then stops the run.
void check(bool holds, int line = __builtin_LINE())
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant at fuzz_editor_conversion.cpp:%d broke\n", line);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(std::min(size, maxInputBytes)));
    const QString canonical = EditorBlock::canonicalMarkdown(text);
    // The canonical form of a long text is that of its pieces joined.
    check(canonical == EditorBlock::canonicalMarkdownUncached(text));
    check(EditorBlock::canonicalMarkdown(canonical) == canonical);

    const QString base = EditorBlock::joinBlocks(EditorBlock::splitBlocks(text));
    const SourcePreserving preserving(text, base);
    // An unchanged page comes back as the author wrote it.
    check(preserving.preserveSource(base) == text);
    // After an edit, the text handed back means what the editor wrote.
    const QString output = EditorBlock::canonicalMarkdown(base + QStringLiteral("\n\nAn added paragraph."));
    check(EditorBlock::canonicalMarkdown(preserving.preserveSource(output)) == output);
    return 0;
}
