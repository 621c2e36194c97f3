#pragma once

// Lines that a naive Markdown parser reads in time quadratic in their length,
// by recursing once per opener, or with growth unbounded by the text: runs of
// openers that never close, delimiters that could all pair, a table header of
// a column every two characters over a thousand rows. Each is about `size`
// characters long. The parser's tests read them at a size whose recursion
// would overflow a thread's stack; bench/markdown_parse times them at 1 and
// 4 MiB, where quadratic time shows.

#include <QString>

#include <vector>

namespace verrin::test {

struct HostileLine {
    const char* name;
    QString text;
};

inline std::vector<HostileLine> hostileLines(qsizetype size)
{
    const int tableRows = 1000;
    return {
        {"angle_brackets", QString(size, u'<')},
        {"link_ends", u"]("_qs.repeated(size / 2)},
        {"tex_openers", u"\\("_qs.repeated(size / 2)},
        {"links_of_tex_openers", u"[\\(]("_qs.repeated(size / 4)},
        {"open_titles", u"[a](x \""_qs + u"](y '\\(\n"_qs.repeated(size / 10)},
        {"definitions_with_open_titles", u"[a]: x '\\(\n"_qs.repeated(size / 10)},
        {"link_texts_of_parentheses", u"[("_qs.repeated(size / 2)},
        {"tag_attributes", u"<a "_qs.repeated(size / 3) + u">"_qs},
        {"emphasis_delimiters", u"*_"_qs.repeated(size / 2)},
        {"character_reference_openers", u"&#"_qs.repeated(size / 2)},
        {"dollar_signs", u"$"_qs.repeated(size)},
        {"table_columns", u"| "_qs.repeated(size / 2) + u"\n|-"_qs.repeated(tableRows)},
    };
}

}  // namespace verrin::test
