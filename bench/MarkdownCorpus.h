#pragma once

// The varied Markdown page that the parse benchmarks measure: headings,
// paragraphs with emphasis, links, entities and math, lists, task lists,
// quotes, code, tables and some raw HTML, repeated with small changes until
// the page holds the size asked for.

#include <QString>

namespace verrin::bench {

inline QString markdownCorpus(qsizetype size)
{
    QString page = QStringLiteral("---\ntitle: Corpus\n---\n");
    for (int section = 0; page.size() < size; ++section) {
        const QString n = QString::number(section);
        page += u"# Section "_qs + n + u"\n\n"_qs;
        page += u"Some *emphasis*, **strong text**, ~~struck~~ words and `code "_qs + n
            + u"` with a [link](https://example.com/a_b_"_qs + n + u" \"Title\") and &amp; &copy; &#x41;.\n"_qs
            + u"A second line with $x^"_qs + n + u"$ math, www.example.org and <b>raw</b> <span>html</span>.\n\n"_qs;
        page += u"- item one\n- [ ] task\n- [x] done\n  1. nested\n  2. list\n\n"_qs;
        page += u"> A quote with _emphasis_\n> and a second line.\n\n"_qs;
        page += u"```cpp\nint main() { return "_qs + n + u"; }\n```\n\n"_qs;
        page += u"| Name | Value |\n|:-----|------:|\n| a | 1 |\n| b *c* | "_qs + n + u" |\n\n"_qs;
        page += u"<div>\n<p>Block <i>HTML</i> with a <a href=\"/x\">link</a>.</p>\n</div>\n\n"_qs;
        page += u"![picture](img/"_qs + n + u".png) and a hard  \nbreak.\n\n---\n\n"_qs;
    }
    return page;
}

}  // namespace verrin::bench
