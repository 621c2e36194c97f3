// pageFeeds on 3 MB of hostile HTML: every shape must be read in linear time.

#include "Verrin/loading/feeds/FeedDiscovery.h"

#include <benchmark/benchmark.h>

using namespace verrin;

namespace {

// Counted in QString characters, so 3,145,728 of them take twice as many bytes in memory.
constexpr qsizetype pageSize = 3 * 1024 * 1024;

// Adds whole pieces until the page size is reached, so the text may run over by less than one
// piece: "<link" has 5 characters, and 629,146 copies give 3,145,730. An empty `piece` would never
// end the loop.
QString repeated(const QString& piece, const QString& tail = QString())
{
    QString text;
    text.reserve(pageSize + tail.size());
    while (text.size() < pageSize)
        text += piece;
    return text + tail;
}

void measure(benchmark::State& state, const QString& html)
{
    const URL page = URL::parse(u"https://example.test/@someone").value();
    for (auto _ : state)
        benchmark::DoNotOptimize(pageFeeds(std::nullopt, html, page));
    // Two bytes for each UTF-16 character.
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}

void unclosedLinks(benchmark::State& state) { measure(state, repeated(QStringLiteral("<link"))); }
// The only ">" is the page's last character, so every opener has to look to the very end for it.
void unclosedLinksThenClose(benchmark::State& state)
{
    measure(state, repeated(QStringLiteral("<link "), QStringLiteral(">")));
}
// Each piece holds one double quote and one apostrophe, so a quoted value runs on into the next
// piece before it meets its closing mark.
void unclosedAttributes(benchmark::State& state)
{
    measure(state, repeated(QStringLiteral("<link rel=\"alternate href='x "), QStringLiteral(">")));
}
void manyFeedLinks(benchmark::State& state)
{
    measure(state, repeated(QStringLiteral("<link rel=alternate type=application/rss+xml href=\"/f?a=1&amp;b\">")));
}
void manyMetaTags(benchmark::State& state)
{
    measure(state, repeated(QStringLiteral("<meta name=generator content=x><link rel=canonical href=\"&#x0;\">")));
}
// The comment opener stands once, before the repeated part, and no "-->" follows.
void unclosedComment(benchmark::State& state)
{
    measure(state, QStringLiteral("<!--") + repeated(QStringLiteral("<link rel=alternate ")));
}
void nulBytesAndAmpersands(benchmark::State& state)
{
    measure(state, repeated(QString::fromUtf16(u"<link href=\"&&&&\0\0\" ", 13)));
}

}  // namespace

BENCHMARK(unclosedLinks)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedLinksThenClose)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(manyFeedLinks)->Unit(benchmark::kMillisecond);
BENCHMARK(manyMetaTags)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedComment)->Unit(benchmark::kMillisecond);
BENCHMARK(nulBytesAndAmpersands)->Unit(benchmark::kMillisecond);
