/*
 * Gives a feed the name it is shown by, and hashes that agree with the equality of PageFeed and
 * its guess.
 */
#include "Verrin/loading/feeds/PageFeed.h"

#include "Verrin/loading/html/HTMLText.h"

#include <QHashFunctions>

namespace verrin {

QString PageFeed::displayName() const
{
    if (title && !title->isEmpty())
        return withoutControlCharacters(*title);
    // Percent decoding works on bytes, so they are read as UTF-8 only afterwards.
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(url.path.toUtf8()));
    return withoutControlCharacters(url.host.value_or(QString()) + path);
}

size_t qHash(const PageFeed::Guess& guess, size_t seed)
{
    seed = qHashMulti(seed, guess.candidates.size());
    for (const URL& candidate : guess.candidates)
        seed = qHashMulti(seed, candidate);
    return qHashMulti(seed, guess.page);
}

size_t qHash(const PageFeed& feed, size_t seed)
{
    // Mixing in has_value() keeps an absent title apart from an empty one.
    seed = qHashMulti(seed, feed.url, feed.title.has_value(), feed.title.value_or(QString()), feed.guess.has_value());
    return feed.guess ? qHash(*feed.guess, seed) : seed;
}

}  // namespace verrin
