#pragma once

// The page the rendering benchmarks measure: one section of everyday
// Markdown (a heading, prose with inline styles and a link, lists with a
// task, nested quotes, code, a table, a picture and a rule), repeated.

#include <QString>

namespace verrin::bench {

inline const QString& pageSection()
{
    static const QString section = QStringLiteral(
        "## Section heading with *emphasis*\n\n"
        "A paragraph of ordinary prose with **strong words**, `inline code`, a [link](https://example.com/a) "
        "and ~~struck text~~, long enough to wrap over a few lines on a normal window width.\n\n"
        "- first item\n- second item with `code`\n  1. nested one\n  2. nested two\n- [x] a task done\n\n"
        "> A quoted paragraph, *softly* said.\n>\n> > And a quote inside it.\n\n"
        "```cpp\nint main() {\n    return 0;  // done\n}\n```\n\n"
        "| Name | Count | Note |\n|:---|---:|:-:|\n| apple | 12 | fresh |\n| pear | 3 | ripe |\n\n"
        "![A red barn](barn.png)\n\n---\n\n");
    return section;
}

// The section repeated until the page holds at least `bytes` characters.
inline QString pageOfSize(qsizetype bytes)
{
    return pageSection().repeated(int(bytes / pageSection().size()) + 1);
}

}  // namespace verrin::bench
