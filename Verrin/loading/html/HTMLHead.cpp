/*
 * Steps through a page's tags with the shared scanner, each search resuming where the last tag
 * ended. The results are views into the caller's text, which must outlive them.
 */
#include "Verrin/loading/html/HTMLHead.h"

#include "markdown/HTMLMarkdown.h"

#include <algorithm>

namespace verrin {

QStringView htmlHead(QStringView html)
{
    qsizetype position = 0;
    while (const auto tag = HTMLMarkdown::nextTag(html, position)) {
        if ((tag->closing && tag->name == u"head") || (!tag->closing && tag->name == u"body"))
            return html.first(tag->start);
        position = tag->end;
    }
    return html;
}

std::vector<HTMLTagText> openingTags(QStringView html, std::initializer_list<QStringView> names)
{
    std::vector<HTMLTagText> tags;
    qsizetype position = 0;
    int scanned = 0;
    // Closing tags count towards the bound as well, though they are never returned.
    while (scanned++ < maxScannedTags) {
        const auto tag = HTMLMarkdown::nextTag(html, position);
        if (!tag)
            break;
        position = tag->end;
        if (tag->closing)
            continue;
        // The view stored is the caller's entry in `names`, not the scanner's name, so it does not
        // depend on the local tag.
        const auto known = std::find(names.begin(), names.end(), QStringView(tag->name));
        if (known != names.end())
            tags.push_back({*known, html.sliced(tag->start, tag->end - tag->start), tag->end});
    }
    return tags;
}

}  // namespace verrin
