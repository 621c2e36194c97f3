// Feed bytes as a server sends them: sniffing, parsing, both page forms and
// the post lookup must never crash and must stay within their bounds.

#include "Verrin/loading/feeds/Feed.h"
#include "Verrin/loading/feeds/FeedMarkdown.h"
#include "Verrin/loading/feeds/FeedPosts.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Feed::sniffFeed(bytes);
    const Feed::Contents contents = Feed::parseFeed(bytes);
    FUZZ_CHECK(qsizetype(contents.posts.size()) <= Feed::maxPosts);
    Feed::feedMarkdown(contents);
    static const URL page = URL::parse(QStringLiteral("https://example.com/posts/1#a")).value();
    if (const std::optional<Feed::FoundPost> found = Feed::postForAddress(page, page, contents))
        Feed::postMarkdown(found->post);
    Feed::isFeedSite(page, contents);
    return 0;
}
