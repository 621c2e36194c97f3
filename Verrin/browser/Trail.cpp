/*
 * Finds the list on a page that holds a followed link and keeps that list's links as a trail with
 * a position, which can be named and carried through JSON. trailFor takes the lists in document
 * order, gathers the links of each with collectTrailLinks and stops at the first that holds the
 * link. Both walks over the page use a stack of their own instead of recursion, so deep nesting
 * can't exhaust the call stack. In every trail made here, `index` is a valid position in `links`.
 */
#include "Verrin/browser/Trail.h"

#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/pages/ContentTypes.h"

#include <QJsonArray>
#include <QSet>

#include <variant>
#include <vector>

namespace verrin {

// Falls back from the stored name to the last path component, then to the whole address; a
// position outside the lists gives an empty text. Names and links are bounds-checked apart because
// fromJSON accepts a `names` array of another length than `links`.
QString Trail::name(int position) const
{
    if (names && position >= 0 && position < names->size() && !names->at(position).isEmpty())
        return names->at(position);
    if (position < 0 || position >= links.size())
        return {};
    const QString component = lastPathComponent(links.at(position));
    return component.isEmpty() ? links.at(position).toString() : component;
}

QJsonObject Trail::toJSON() const
{
    QJsonObject object;
    object.insert(u"from"_qs, from.toString());
    object.insert(u"title"_qs, title);
    QJsonArray linkArray;
    for (const URL& link : links)
        linkArray.append(link.toString());
    object.insert(u"links"_qs, linkArray);
    if (names)
        object.insert(u"names"_qs, QJsonArray::fromStringList(*names));
    object.insert(u"index"_qs, index);
    return object;
}

namespace {

std::optional<QStringList> stringArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& element : value.toArray()) {
        // One wrong element fails the whole array: skipping it would shift the later ones, and
        // links and names are matched by position.
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// A JSON number that is a whole number within int's range.
std::optional<int> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < double(INT_MIN) || number > double(INT_MAX))
        return std::nullopt;
    return int(number);
}

}  // namespace

std::optional<Trail> Trail::fromJSON(const QJsonObject& object)
{
    const QJsonValue fromValue = object.value(u"from");
    const QJsonValue titleValue = object.value(u"title");
    const std::optional<QStringList> linkTexts = stringArray(object.value(u"links"));
    const std::optional<int> indexValue = integer(object.value(u"index"));
    if (!fromValue.isString() || !titleValue.isString() || !linkTexts || !indexValue)
        return std::nullopt;
    const std::optional<URL> fromURL = URL::parse(fromValue.toString());
    if (!fromURL)
        return std::nullopt;
    Trail trail{*fromURL, titleValue.toString(), {}, std::nullopt, *indexValue};
    for (const QString& text : *linkTexts) {
        const std::optional<URL> link = URL::parse(text);
        // Leaving out a link that can't be parsed would make `index` point at another one, so the
        // whole trail is refused.
        if (!link)
            return std::nullopt;
        trail.links.append(*link);
    }
    const QJsonValue namesValue = object.value(u"names");
    // Missing and null both mean no names, while any other value that is not an array of texts
    // refuses the trail.
    if (!namesValue.isUndefined() && !namesValue.isNull()) {
        trail.names = stringArray(namesValue);
        if (!trail.names)
            return std::nullopt;
    }
    // An empty `links` fails here too, since no index is below 0 and at least 0 at once.
    if (trail.index < 0 || trail.index >= trail.links.size())
        return std::nullopt;
    return trail;
}

namespace {

// The list blocks among `blocks` and inside their block quotes, in document order.
std::vector<const Block*> listBlocks(const Blocks& blocks)
{
    std::vector<const Block*> lists;
    // Block ranges still to look at, innermost last: quotes nest without end.
    std::vector<std::pair<Blocks::const_iterator, Blocks::const_iterator>> ranges{{blocks.begin(), blocks.end()}};
    while (!ranges.empty()) {
        // These are references into the last element of `ranges`. The emplace_back below may move
        // the vector's memory, so `next` is advanced beforehand and neither is used afterwards;
        // the walk then resumes behind the quote.
        auto& [next, end] = ranges.back();
        if (next == end) {
            ranges.pop_back();
            continue;
        }
        const Block& block = *next++;
        // A list is not entered: lists nested in it are gathered as part of it by
        // collectTrailLinks.
        if (block.as<Block::List>())
            lists.push_back(&block);
        else if (const auto* quote = block.as<Block::BlockQuote>())
            ranges.emplace_back(quote->blocks.begin(), quote->blocks.end());
    }
    return lists;
}

// The two run in step: the name at a position is the text of the link at the same position.
struct TrailLinks {
    QList<URL> links;
    QStringList names;
};

// The links of one list, in document order, walked with an explicit stack.
TrailLinks collectTrailLinks(const Block& list, const URL& page, const QStringList& schemes)
{
    TrailLinks found;
    QSet<URL> taken;
    // Links back to the page itself are left out, whatever their fragment.
    const URL self = page.withoutFragment();
    using Node = std::variant<const Block*, const Inline*>;
    std::vector<Node> stack{&list};
    const auto pushInlines = [&stack](const Inlines& inlines) {
        // Pushed from back to front, because the last one pushed comes off first: children A, B, C
        // go on as C, B, A and are visited as A, B, C.
        for (auto node = inlines.rbegin(); node != inlines.rend(); ++node)
            stack.push_back(&*node);
    };
    const auto pushBlocks = [&stack](const Blocks& blocks) {
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
            stack.push_back(&*block);
    };
    while (!stack.empty()) {
        const Node node = stack.back();
        stack.pop_back();
        if (const Block* const* blockNode = std::get_if<const Block*>(&node)) {
            const Block& block = **blockNode;
            if (const auto* heading = block.as<Block::Heading>()) {
                pushInlines(heading->inlines);
            } else if (const auto* paragraph = block.as<Block::Paragraph>()) {
                pushInlines(paragraph->inlines);
            } else if (const auto* quote = block.as<Block::BlockQuote>()) {
                pushBlocks(quote->blocks);
            } else if (const auto* nested = block.as<Block::List>()) {
                for (auto item = nested->items.rbegin(); item != nested->items.rend(); ++item)
                    pushBlocks(item->blocks);
            } else if (const auto* table = block.as<Table>()) {
                // The rows go on before the header so that the header's links come off first.
                for (auto row = table->rows.rbegin(); row != table->rows.rend(); ++row)
                    for (auto cell = row->rbegin(); cell != row->rend(); ++cell)
                        pushInlines(*cell);
                for (auto cell = table->header.rbegin(); cell != table->header.rend(); ++cell)
                    pushInlines(*cell);
            }
            continue;
        }
        const Inline& span = *std::get<const Inline*>(node);
        if (const auto* emphasis = span.as<Inline::Emphasis>()) {
            pushInlines(emphasis->children);
        } else if (const auto* strong = span.as<Inline::Strong>()) {
            pushInlines(strong->children);
        } else if (const auto* struck = span.as<Inline::Strikethrough>()) {
            pushInlines(struck->children);
        } else if (const auto* link = span.as<Inline::Link>()) {
            // The link first, then what it holds.
            pushInlines(link->children);
            // The children are already on the stack, so what a link holds is still walked when the
            // link itself is dropped below.
            std::optional<URL> address = resolveLink(link->destination, page);
            if (!address)
                continue;
            *address = address->withoutFragment();
            // A repeated address keeps its first place and name: links to a, b#x, a and b#y give
            // just a and b.
            if (!schemes.contains(address->scheme.value_or(QString()).toLower()) || *address == self
                || taken.contains(*address))
                continue;
            taken.insert(*address);
            found.links.append(*address);
            found.names.append(Inline::plainText(link->children));
        }
    }
    return found;
}

}  // namespace

std::optional<Trail> trailFor(const Blocks& blocks, const URL& page, const QString& pageTitle, const URL& followed)
{
    // Links to local files count only on a page that is itself a local file.
    QStringList schemes{u"http"_qs, u"https"_qs};
    if (page.scheme.value_or(QString()).toLower() == u"file")
        schemes.append(u"file"_qs);
    // The collected links have lost their fragments, so the followed one must lose its own or
    // indexOf would miss it.
    const URL wanted = followed.withoutFragment();
    // A link found in two lists gets the trail of the earlier one, and a link in a nested list
    // gets the trail of the whole outer list. A link to the page itself is in no trail and gives
    // none.
    for (const Block* list : listBlocks(blocks)) {
        TrailLinks found = collectTrailLinks(*list, page, schemes);
        const qsizetype index = found.links.indexOf(wanted);
        if (index >= 0)
            return Trail{page, pageTitle, std::move(found.links), std::move(found.names), int(index)};
    }
    return std::nullopt;
}

}  // namespace verrin
