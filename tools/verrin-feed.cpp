// verrin-feed FILE [POST-URL]: reads an RSS or Atom feed and prints it as the
// Markdown page the browser shows. With POST-URL, prints the page of the post
// that address names instead; relative post addresses are resolved against
// the feed's file. Exits with 1 when the file is no feed or no post matches.

#include "Verrin/loading/feeds/Feed.h"
#include "Verrin/loading/feeds/FeedMarkdown.h"
#include "Verrin/loading/feeds/FeedPosts.h"

#include "tools/ToolIO.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

using namespace verrin;
using tools::print;

namespace {

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: verrin-feed FILE [POST-URL]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::optional<QByteArray> read = tools::readFile("verrin-feed", path, Feed::maxFeedBytes);
    if (!read)
        return 1;
    const QByteArray& bytes = *read;
    if (Feed::sniffFeed(bytes) != Feed::Kind::feed) {
        print(stderr, QStringLiteral("verrin-feed: %1 is not an RSS or Atom feed\n").arg(path));
        return 1;
    }
    const Feed::Contents contents = Feed::parseFeed(bytes);
    if (argc == 2) {
        print(stdout, Feed::feedMarkdown(contents));
        return 0;
    }
    const QString postText = QString::fromLocal8Bit(argv[2]);
    const std::optional<URL> post = URL::parse(postText);
    const std::optional<URL> base =
        urlFromQUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (!post || !base) {
        print(stderr, QStringLiteral("verrin-feed: %1 is not an address\n").arg(postText));
        return 2;
    }
    const std::optional<Feed::FoundPost> found = Feed::postForAddress(*post, *base, contents);
    if (!found) {
        print(stderr, QStringLiteral("verrin-feed: no post of the feed has the address %1\n").arg(postText));
        return 1;
    }
    print(stderr, QStringLiteral("verrin-feed: post shown as %1\n").arg(found->address.toString()));
    print(stdout, Feed::postMarkdown(found->post));
    return 0;
}
