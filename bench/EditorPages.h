#pragma once

// The pages the editor benchmarks open: a long to-do list, one task item a
// line, a page of one long line without a break in it, and an everyday page of a given size (prose with inline styles,
// headings, lists, quotes, code, a table, a picture).

#include "BenchPages.h"

#include <QString>

#include <algorithm>

namespace verrin::bench {

// `items` lines of "- [ ] item N", N counting from 1.
inline QString taskPage(int items)
{
    QString page;
    page.reserve(qsizetype(items) * 16);
    for (int n = 1; n <= items; ++n)
        page += QStringLiteral("- [ ] item ") + QString::number(n) + QLatin1Char('\n');
    return page;
}

// One line of `characters` letters "a".
inline QString longLinePage(qsizetype characters)
{
    return QString(characters, u'a');
}

// Whole sections of the everyday page, just under or at `bytes` characters
// (at least one section).
inline QString ordinaryPage(qsizetype bytes)
{
    return pageSection().repeated(int(std::max<qsizetype>(1, bytes / pageSection().size())));
}

}  // namespace verrin::bench
