// Reading one site's table of contents: fetching its files one after
// another within their bounds, walking their outlines into entries and
// includes, and making the collections and places of the site.

#include "Verrin/site/SiteTOCs.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/outlines/OPML.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/site/PageKeys.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>

namespace verrin {

namespace {

// What the files read so far have used of the site's bounds.
struct Budget {
    // Counted when the walk accepts an include, before its file is fetched, so an include whose
    // file was already read or later fails uses up one as well.
    int includes = 0;
    qsizetype entries = 0;
    qint64 bytes = 0;
};

struct Include {
    URL url;
    // The text of the include outline; when present it takes precedence over the title inside the
    // included file.
    std::optional<QString> title;
    // The level of the include outline; the file's outlines sit one below.
    int level = 0;
};

// What one file gives the read.
struct FileContents {
    TOCCollectionHandle collection;  // none for a file without entries
    std::vector<Include> includes;
    Budget budget;
    // The site's bound on entries was passed: the read ends here.
    bool passedBound = false;
    // Outlines below the deepest level were left out.
    bool tooDeep = false;
};

// The attribute as an integer within [low, high], written as an optional
// sign and decimal digits only.
std::optional<int> intAttribute(const QHash<QString, QString>& attributes, const QString& name, int low, int high)
{
    const auto found = attributes.constFind(name);
    if (found == attributes.cend())
        return std::nullopt;
    QStringView text = *found;
    // std::from_chars takes a minus sign but no plus sign, so "+7" is cut to "7" first.
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    const QStringView digits = text.startsWith(u'-') ? text.sliced(1) : text;
    // std::from_chars stops at the first other character and would read "12abc" as 12; this check
    // refuses such text. It also leaves only ASCII for the Latin-1 conversion below.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    long long value = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // A number too long for the type arrives here as an error. The range is checked before the
    // value is narrowed to int.
    if (error != std::errc() || value < low || value > high)
        return std::nullopt;
    return int(value);
}

QString lowerType(const QHash<QString, QString>& attributes)
{
    return attributes.value(u"type"_qs).toLower();
}

// The walk of one file's outlines, depth first, with an explicit stack.
class OutlineWalk {
public:
    // The budget comes in with what earlier files used, so `maxEntries` bounds the whole site and
    // not this file alone.
    OutlineWalk(const URL& fileAddress, Budget budget, qsizetype maxEntries)
        : m_file(fileAddress), m_budget(budget), m_maxEntries(maxEntries)
    {
    }

    void walk(const std::vector<OPML::Outline>& outlines, int firstLevel)
    {
        struct Frame {
            const std::vector<OPML::Outline>* outlines;
            std::size_t next;
            int level;
            std::optional<int> year;
            std::optional<int> month;
        };
        // The frames point into the caller's parsed outlines, which must stay alive and unchanged
        // until the walk ends.
        std::vector<Frame> stack{{&outlines, 0, firstLevel, std::nullopt, std::nullopt}};
        while (!stack.empty() && !m_passedBound) {
            Frame& frame = stack.back();
            if (frame.next == frame.outlines->size()) {
                stack.pop_back();
                continue;
            }
            // The position moves on before any children are pushed, so the frame resumes at the
            // next sibling once they are done. Pushing may also move the frames in memory, so
            // `frame` must not be used after the push at the end of the loop.
            const OPML::Outline& outline = (*frame.outlines)[frame.next++];
            // With the root file starting at level 0, levels 0 to 63 are walked. An include at
            // level 63 is still accepted, but its file starts at level 64 and gives no entries.
            if (frame.level >= SiteTOCs::maxLevels) {
                // Too deep: this outline and what it holds are left out.
                m_tooDeep = true;
                continue;
            }
            const QHash<QString, QString>& attributes = outline.attributes;
            const std::optional<URL> link = linkOf(attributes);
            const QString type = lowerType(attributes);
            // An include outline never becomes an entry itself and its children are not walked.
            // One that leads to another origin, or comes after the limit is used up, is passed
            // over and the walk goes on.
            if (type == u"include") {
                if (link && originKey(*link) == originKey(m_file) && m_budget.includes < SiteTOCs::maxIncludes) {
                    ++m_budget.includes;
                    const auto text = attributes.constFind(u"text"_qs);
                    m_includes.push_back({*link,
                        text == attributes.cend() ? std::nullopt : std::optional<QString>(*text), frame.level});
                }
                continue;
            }
            // Year and month are inherited from the enclosing outlines, the day is not. Under year
            // 2024 and month 5, a day outline named 17 gives an entry dated 2024, 5, 17, while a
            // link nested below that day gets 2024 and 5 only.
            std::optional<int> year = frame.year;
            std::optional<int> month = frame.month;
            std::optional<int> day;
            if (type == u"calendaryear") {
                year = intAttribute(attributes, u"name"_qs, 1, 9999);
                if (!year)
                    year = intAttribute(attributes, u"text"_qs, 1, 9999);
            } else if (type == u"calendarmonth") {
                // A month that can't be read, such as 13, replaces an inherited month with none,
                // so its entries don't land in the wrong month.
                month = intAttribute(attributes, u"name"_qs, 1, 12);
            } else if (type == u"calendarday") {
                day = intAttribute(attributes, u"name"_qs, 1, 31);
            }
            // An outline without a web link, such as a plain heading, adds no entry, but its
            // children are still walked below.
            if (link && isWebLink(*link)) {
                // Tested before adding, so a site with exactly the allowed number of entries
                // passes and the next one ends the walk. The entries gathered so far remain.
                if (m_budget.entries >= m_maxEntries) {
                    m_passedBound = true;
                    break;
                }
                ++m_budget.entries;
                const auto text = attributes.constFind(u"text"_qs);
                m_entries.push_back(
                    {*link, text == attributes.cend() ? lastPathComponent(*link) : *text, year, month, day});
            }
            if (!outline.children.empty())
                stack.push_back({&outline.children, 0, frame.level + 1, year, month});
        }
    }

    // Returned as a mutable reference so that readContents() can move the entries out once the
    // walk is over.
    std::vector<TOCCollection::Entry>& entries() { return m_entries; }
    std::vector<Include>& includes() { return m_includes; }
    const Budget& budget() const { return m_budget; }
    bool passedBound() const { return m_passedBound; }
    bool tooDeep() const { return m_tooDeep; }

private:
    std::optional<URL> linkOf(const QHash<QString, QString>& attributes) const
    {
        const auto text = attributes.constFind(u"url"_qs);
        if (text == attributes.cend())
            return std::nullopt;
        // Relative links are resolved against the file they stand in, not against the site's root
        // file.
        std::optional<URL> link = resolveLink(*text, m_file);
        if (!link || !link->scheme)
            return std::nullopt;
        return link;
    }

    static bool isWebLink(const URL& link)
    {
        // Needs a link with a scheme, which linkOf() guarantees by dropping those without one.
        const QString scheme = link.scheme->toLower();
        return scheme == u"http" || scheme == u"https";
    }

    URL m_file;
    Budget m_budget;
    qsizetype m_maxEntries;
    std::vector<TOCCollection::Entry> m_entries;
    std::vector<Include> m_includes;
    bool m_passedBound = false;
    bool m_tooDeep = false;
};

// The folder a file's collection covers: the file's folder, or the one above
// it when that is a ".well-known" folder.
URL collectionFolder(const URL& fileAddress)
{
    URL folder = folderOf(fileAddress);
    // Only the folder name and its closing slash are cut, so "/blog/.well-known/" becomes "/blog/"
    // and "/.well-known/" becomes "/". The test includes the leading slash, so a folder whose name
    // merely ends in ".well-known" is left alone.
    if (folder.path.endsWith(u"/.well-known/"_qs))
        folder.path.chop(QStringView(u".well-known/").size());
    return folder;
}

// Parses and walks one file; runs on a worker thread.
FileContents readContents(QByteArray body, URL fileAddress, std::optional<QString> title, int firstLevel, Budget budget,
    qsizetype maxEntries)
{
    const OPML::Document document = OPML::parse(body);
    OutlineWalk walk(fileAddress, budget, maxEntries);
    walk.walk(document.outlines, firstLevel);
    FileContents contents;
    contents.includes = std::move(walk.includes());
    contents.budget = walk.budget();
    contents.passedBound = walk.passedBound();
    contents.tooDeep = walk.tooDeep();
    // A file that holds only includes gives no collection, but its includes and its use of the
    // budget still reach the caller.
    if (walk.entries().empty())
        return contents;
    // The title given by the include wins, then the document's own, then the host. Only an absent
    // title falls through; an empty one is kept.
    const QString collectionTitle = title.value_or(document.title.value_or(fileAddress.host.value_or(QString())));
    const URL folder = collectionFolder(fileAddress);
    const QStringList folderKeys = pageKeys(folder);
    QString scope = folderKeys.isEmpty() ? folder.toString() : folderKeys.first();
    contents.collection
        = std::make_shared<const TOCCollection>(collectionTitle, std::move(walk.entries()), std::move(scope));
    return contents;
}

// The places and the order of the collections of a finished read; runs on a worker thread.
SiteTOCs::Site finishedSite(std::vector<TOCCollectionHandle> collections, bool complete, SiteTOCs::Instant read)
{
    SiteTOCs::Site site;
    site.read = read;
    site.complete = complete;
    for (const TOCCollectionHandle& collection : collections) {
        const std::vector<TOCCollection::Entry>& entries = collection->entries();
        // The collections are still in reading order here, so when several entries share a page
        // key the one read first keeps the place. Sorting before this loop would change which
        // entry wins.
        for (int index = 0; index < int(entries.size()); ++index) {
            for (const QString& key : pageKeys(entries[index].url)) {
                if (!site.places.contains(key))
                    site.places.insert(key, TOCPlace{collection, index, std::nullopt});
            }
        }
    }
    // The estimate has to be made before the collections are moved into the site at the end.
    site.bytes = qint64(sizeof(SiteTOCs::Site)) + qint64(collections.size() * sizeof(TOCCollectionHandle));
    for (const TOCCollectionHandle& collection : collections)
        site.bytes += collection->approximateBytes();
    for (auto place = site.places.cbegin(); place != site.places.cend(); ++place)
        site.bytes += allocationOverhead + qint64(sizeof(QString) + sizeof(TOCPlace)) + heldBytes(place.key());
    // With longer scopes in front, a search from the start meets "/blog/" before "/" on the same
    // host. The sort must be stable to keep reading order among equal lengths. Places hold
    // collection handles and not positions in this list, so reordering doesn't disturb them.
    std::stable_sort(collections.begin(), collections.end(),
        [](const TOCCollectionHandle& a, const TOCCollectionHandle& b) {
            return a->scope().size() > b->scope().size();
        });
    site.collections = std::move(collections);
    return site;
}

// One read of a site: the files are read one after another, each include
// completely before the next.
class SiteRead {
public:
    SiteRead(SiteFetcher& fetcher, URL root, SiteTOCs::SiteBounds bounds)
        : m_fetcher(fetcher), m_root(std::move(root)), m_bounds(bounds)
    {
    }

    QCoro::Task<> readFile(URL address, std::optional<QString> title, int firstLevel)
    {
        // After stop(), the loops of the outer calls still run over their remaining includes, and
        // each of those calls returns here without a request.
        if (m_stopped || m_visited.contains(address))
            co_return;
        // Marked before the fetch, so files that include each other, or themselves, end the
        // recursion at the second visit. A failed file isn't tried again within this read either.
        m_visited.insert(address);
        SiteTOCs::Fetched fetched = co_await SiteTOCs::fetchFile(m_fetcher, address);
        // Without the root file the read has no result at all, whereas a failed included file only
        // makes the site incomplete.
        if (fetched.kind == SiteTOCs::Fetched::Kind::failed) {
            (address == m_root ? m_ok : m_complete) = false;
            co_return;
        }
        // An absent file is a normal answer and leaves the read complete.
        if (fetched.kind == SiteTOCs::Fetched::Kind::missing)
            co_return;
        // Counted before parsing, so the file that passes the bound is not parsed at all. With the
        // default of 32 MiB, four files of 8 MiB just fit and any further text stops the read.
        m_budget.bytes += fetched.body.size();
        if (m_budget.bytes > m_bounds.bytes) {
            stop();
            co_return;
        }
        // The worker gets a copy of the budget and hands back the updated one. No count is lost,
        // because the files are read one at a time.
        FileContents contents = co_await QtConcurrent::run(
            readContents, std::move(fetched.body), address, std::move(title), firstLevel, m_budget, m_bounds.entries);
        m_budget = contents.budget;
        // Added before the includes are followed, so a file's own entries come before those of the
        // files it includes. It also comes before the check of the entry bound, which keeps a
        // partly walked file's collection.
        if (contents.collection)
            m_collections.push_back(std::move(contents.collection));
        // Unlike the entry bound, too deep a nesting doesn't end the read; the includes found are
        // still followed.
        if (contents.tooDeep)
            m_complete = false;
        if (contents.passedBound) {
            stop();
            co_return;
        }
        // An include outline at level 2 puts the outlines of its file at level 3, so nesting
        // through files counts towards the same limit as nesting within one.
        for (Include& include : contents.includes)
            co_await readFile(std::move(include.url), std::move(include.title), include.level + 1);
    }

    bool ok() const { return m_ok; }
    bool complete() const { return m_complete; }
    std::vector<TOCCollectionHandle>& collections() { return m_collections; }

private:
    // A bound of the whole site was passed: what was read stays, nothing more is read.
    void stop()
    {
        m_stopped = true;
        m_complete = false;
    }

    SiteFetcher& m_fetcher;
    URL m_root;
    SiteTOCs::SiteBounds m_bounds;
    QSet<URL> m_visited;
    Budget m_budget;
    std::vector<TOCCollectionHandle> m_collections;
    bool m_ok = true;
    bool m_complete = true;
    bool m_stopped = false;
};

}  // namespace

QCoro::Task<SiteTOCs::Fetched> SiteTOCs::fetchFile(SiteFetcher& fetcher, URL address)
{
    SiteFetchRequest request{address, "GET", "text/x-opml, text/xml;q=0.9, */*;q=0.1", fileDeadline, maxFileBytes};
    const SiteFetchResult result = co_await fetcher.fetch(std::move(request));
    using Kind = Fetched::Kind;
    // A file that is too large counts as missing and not as failed, so it doesn't make the site
    // incomplete.
    switch (result.outcome) {
    case SiteFetchResult::Outcome::failed:
        co_return Fetched{Kind::failed, {}};
    case SiteFetchResult::Outcome::tooLarge:
        co_return Fetched{Kind::missing, {}};
    case SiteFetchResult::Outcome::answered:
        break;
    }
    constexpr int tooManyRequests = 429;
    // These answers may change soon: 503 counts as failed, whereas 404 falls through and counts as
    // missing.
    if (result.status == tooManyRequests || result.status > 499)
        co_return Fetched{Kind::failed, {}};
    // Another origin after redirects is not the site's own file.
    if (result.status != 200 || !result.finalURL || originKey(*result.finalURL) != originKey(address))
        co_return Fetched{Kind::missing, {}};
    co_return Fetched{Kind::data, result.body};
}

QCoro::Task<std::optional<SiteTOCs::Site>> SiteTOCs::readSite(
    SiteFetcher& fetcher, URL root, Clock clock, SiteBounds bounds)
{
    SiteRead read(fetcher, root, bounds);
    std::optional<QString> noTitle;
    co_await read.readFile(root, noTitle, 0);
    // Only a failed root file ends here. A missing one goes on and gives a site without
    // collections, which records that there is nothing to find.
    if (!read.ok())
        co_return std::nullopt;
    // The clock is read here, after the last file has arrived and before the worker starts, so the
    // site's age counts from the end of fetching.
    co_return co_await QtConcurrent::run(finishedSite, std::move(read.collections()), read.complete(), clock());
}

}  // namespace verrin
