/*
 * Builds the developer tools report as plain labelled text rows, computed from the window's model
 * on each call and keeping nothing between calls. devToolsReport first checks that there is a page
 * to describe, then has one function per section fill its rows through the addRow overloads, which
 * drop absent optional values. The page section also walks the document tree to count headings,
 * links, images and tables, and splits its plain text into words. Row order is the order of the
 * addRow calls, except for the response headers, which are sorted.
 */
#include "Verrin/app/window/DevToolsReport.h"

#include "Verrin/app/commands/BrowserState.h"
#include "Verrin/app/common/FileSizeText.h"
#include "Verrin/app/window/StatusBarContent.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/pages/PageMetadata.h"
#include "base/Settings.h"

#include <QCoreApplication>

#include <algorithm>
#include <variant>

namespace verrin {
namespace {

// Looks the text up in the "DevTools" translation context. Labels that are literal header names,
// such as ETag, bypass this and stay the same in every language.
QString reportText(const char* source)
{
    return QCoreApplication::translate("DevTools", source);
}

// Every word's first letter in upper case, the others in lower case; a word
// starts after anything that is neither a letter nor a digit.
QString capitalisedWords(const QString& phrase)
{
    // For example, "not found" gives "Not Found" and "multi-status" gives "Multi-Status", since
    // the hyphen starts a new word.
    QString result;
    result.reserve(phrase.size());
    bool startsWord = true;
    for (const QChar character : phrase) {
        result.append(startsWord ? character.toUpper() : character.toLower());
        startsWord = !character.isLetterOrNumber();
    }
    return result;
}

// Recurses through blocks and the inline spans inside them, adding to one set of counts. Kinds
// without a branch here are passed over, so a new kind of block or span that can hold links or
// images needs its own branch. The page's URL is held by reference and must outlive the walk; its
// origin key is worked out once, as each link is compared with it.
class CountingWalk {
public:
    explicit CountingWalk(const URL& page) : m_page(page), m_pageKey(originKey(page)) {}

    void walk(const Blocks& blocks)
    {
        for (const Block& block : blocks)
            walk(block);
    }
    const DocumentCounts& counts() const { return m_counts; }

private:
    void walk(const Block& block)
    {
        if (const auto* heading = block.as<Block::Heading>()) {
            ++m_counts.headings;
            walk(heading->inlines);
        } else if (const auto* paragraph = block.as<Block::Paragraph>()) {
            walk(paragraph->inlines);
        } else if (const auto* quote = block.as<Block::BlockQuote>()) {
            // Quotes and list items hold blocks again, so a heading or table nested in them counts
            // like one at the top level.
            walk(quote->blocks);
        } else if (const auto* list = block.as<Block::List>()) {
            for (const ListItem& item : list->items)
                walk(item.blocks);
        } else if (const auto* table = block.as<Table>()) {
            ++m_counts.tables;
            // The header row is stored apart from the other rows, so links and images in it need
            // their own loop.
            for (const Table::Cell& cell : table->header)
                walk(cell);
            for (const Table::Row& row : table->rows)
                for (const Table::Cell& cell : row)
                    walk(cell);
        }
    }

    void walk(const Inlines& inlines)
    {
        for (const Inline& span : inlines) {
            if (const auto* emphasis = span.as<Inline::Emphasis>()) {
                walk(emphasis->children);
            } else if (const auto* strong = span.as<Inline::Strong>()) {
                walk(strong->children);
            } else if (const auto* struck = span.as<Inline::Strikethrough>()) {
                walk(struck->children);
            } else if (span.as<Inline::Image>()) {
                ++m_counts.images;
            } else if (const auto* link = span.as<Inline::Link>()) {
                // The link is counted first, then its contents: an image inside a link adds one to
                // the links and one to the images.
                ++(isHere(link->destination) ? m_counts.linksHere : m_counts.linksElsewhere);
                walk(link->children);
            }
        }
    }

    // A destination that is no address counts as elsewhere.
    bool isHere(const QString& destination) const
    {
        // A relative destination such as "/about" or "#top" takes its origin from the page when
        // resolved, so it counts as a link on this site.
        const std::optional<URL> reference = URL::parse(destination);
        return reference && originKey(reference->resolved(m_page)) == m_pageKey;
    }

    const URL& m_page;
    QString m_pageKey;
    DocumentCounts m_counts;
};

void addRow(DevToolsSection& section, const QString& label, const QString& value)
{
    section.rows.append({label, value});
}

// Leaves the row out when there is no value; a value that is present but empty still gets a row.
// The inner call passes a plain string, so it picks the overload above and does not recurse.
void addRow(DevToolsSection& section, const QString& label, const std::optional<QString>& value)
{
    if (value)
        addRow(section, label, *value);
}

void addRow(DevToolsSection& section, const QString& label, const std::optional<URL>& value)
{
    if (value)
        addRow(section, label, value->toString());
}

DevToolsSection responseSection(const LoadedPage& page, const Settings& settings, const QLocale& locale)
{
    DevToolsSection section{reportText("Response"), {}};
    addRow(section, reportText("Status"), statusText(page.status));
    addRow(section, u"Content-Type"_qs, page.contentType);
    addRow(section, reportText("Size"), fileSizeText(page.byteCount, locale));
    addRow(section, u"Content-Language"_qs, page.contentLanguage);
    addRow(section, u"ETag"_qs, page.etag);
    addRow(section, u"Cache-Control"_qs, page.cacheControl);
    // The methods are copied into a list and sorted so that the row reads the same whatever order
    // the page holds them in, for example "GET, HEAD, PUT".
    if (!page.allow.isEmpty()) {
        QStringList methods(page.allow.begin(), page.allow.end());
        methods.sort();
        addRow(section, u"Allow"_qs, methods.join(u", "));
    }
    // A full copy needs both the page's permission to index and the user's setting; if either is
    // missing, the row says that only address and title are stored.
    const bool kept = page.mayIndex() && boolSetting(settings, u"history.archive"_qs);
    addRow(section, reportText("History copy"), kept ? reportText("kept") : reportText("address and title only"));
    return section;
}

// The URL rows appear only when they add something: if A was requested, B answered and
// Content-Location is also B, the rows are URL A and Final URL B. The sign-in is looked up by the
// origin of the final URL, not of the requested one.
DevToolsSection requestSection(const LoadedPage& page, const BrowserServices& services)
{
    DevToolsSection section{reportText("Request"), {}};
    addRow(section, reportText("URL"), page.requestedURL.toString());
    if (page.url != page.requestedURL)
        addRow(section, reportText("Final URL"), page.url.toString());
    if (page.contentLocation && *page.contentLocation != page.url)
        addRow(section, u"Content-Location"_qs, page.contentLocation->toString());
    addRow(section, reportText("Note"), page.note);
    addRow(section, u"Accept"_qs, QString::fromLatin1(pageAccept));
    // Without languages of the user's, requests name none.
    if (const QByteArray languages = services.loader->session().options().acceptLanguage; !languages.isEmpty())
        addRow(section, u"Accept-Language"_qs, QString::fromUtf8(languages));
    addRow(section, u"User-Agent"_qs, QString::fromLatin1(userAgent));
    // Only that a token goes with the request; never the token itself.
    if (!std::holds_alternative<SignInService::SignedOut>(services.signIn->session(originKey(page.url))))
        addRow(section, u"Authorization"_qs, u"Bearer •••"_qs);
    addRow(section, reportText("OAuth metadata"), page.resourceMetadata);
    return section;
}

QString otherLanguages(const LoadedPage& page)
{
    QStringList languages;
    // The tags are compared exactly, so a page in "en" still lists "en-GB" as another language.
    for (const LanguageVariant& variant : page.languages)
        if (variant.language != page.contentLanguage)
            languages.append(variant.language);
    return languages.join(u", ");
}

DevToolsSection pageSection(const BrowserModel& model, const LoadedPage& page, const QLocale& locale)
{
    DevToolsSection section{reportText("Page"), {}};
    const QString milliseconds = u" ms"_qs;
    addRow(section, reportText("Parsed in"), millisecondsText(model.parseTime(), locale) + milliseconds);
    if (model.loadTime())
        addRow(section, reportText("Loaded in"), millisecondsText(*model.loadTime(), locale) + milliseconds);
    // Links are resolved against the final URL, so after a redirect to another site "here" means
    // the site that answered.
    const DocumentCounts counts = documentCounts(model.document(), page.url);
    addRow(section, reportText("Words"), locale.toString(wordCount(model.document())));
    addRow(section, reportText("Headings"), locale.toString(counts.headings));
    addRow(section, reportText("Links"),
        reportText("%1 on this site, %2 elsewhere").arg(QString::number(counts.linksHere), QString::number(counts.linksElsewhere)));
    addRow(section, reportText("Images"), locale.toString(counts.images));
    addRow(section, reportText("Tables"), locale.toString(counts.tables));
    addRow(section, reportText("Editing"), editingText(model.access()));
    if (const QString languages = otherLanguages(page); !languages.isEmpty())
        addRow(section, reportText("Other languages"), languages);
    const PageMetadata metadata = pageMetadata(model.document(), page.url);
    const QString separator = u" · "_qs;
    // An author's URL without a name gives no row; with both, they share one row.
    if (metadata.author)
        addRow(section, reportText("Author"),
            metadata.authorURL ? *metadata.author + separator + metadata.authorURL->toString() : *metadata.author);
    addRow(section, reportText("Date"), metadata.dateText);
    addRow(section, reportText("Generator"), metadata.generator);
    // Title and URL may each be missing; joining a list puts the separator in only when both are
    // there.
    QStringList source;
    if (metadata.sourceTitle)
        source.append(*metadata.sourceTitle);
    if (metadata.sourceURL)
        source.append(metadata.sourceURL->toString());
    if (!source.isEmpty())
        addRow(section, reportText("Source"), source.join(separator));
    addRow(section, reportText("Previous"), metadata.previous);
    addRow(section, reportText("Next"), metadata.next);
    addRow(section, reportText("Audio"), metadata.enclosure);
    return section;
}

DevToolsSection headersSection(const LoadedPage& page)
{
    DevToolsSection section{reportText("Response Headers"), {}};
    for (auto header = page.responseHeaders.begin(); header != page.responseHeaders.end(); ++header)
        addRow(section, header.key(), header.value());
    // Comparing lower-cased names puts "content-type" before "ETag", where a plain comparison
    // would put the capital E first. Being stable, the sort keeps names that differ only in case
    // in the order they came.
    std::stable_sort(section.rows.begin(), section.rows.end(),
        [](const DevToolsRow& a, const DevToolsRow& b) { return a.label.toLower() < b.label.toLower(); });
    return section;
}

}  // namespace

std::optional<QString> DevToolsSection::value(const QString& label) const
{
    // The match is exact and the first one wins. Labels are stored already translated, so a caller
    // must ask with the translated text.
    for (const DevToolsRow& row : rows)
        if (row.label == label)
            return row.value;
    return std::nullopt;
}

std::optional<DevToolsReport> devToolsReport(const BrowserModel& model, const QLocale& locale)
{
    // This check must come first, as the section functions below take the page dereferenced.
    const std::optional<LoadedPage>& page = model.page();
    if (!page || isAboutHomeAddress(model.url()))
        return std::nullopt;
    const BrowserServices& services = model.services();
    return DevToolsReport{responseSection(*page, *services.settings, locale), requestSection(*page, services),
        pageSection(model, *page, locale), headersSection(*page)};
}

DocumentCounts documentCounts(const MarkdownDocument& document, const URL& page)
{
    CountingWalk walk(page);
    walk.walk(document.blocks);
    return walk.counts();
}

int wordCount(const MarkdownDocument& document)
{
    const QString plain = blocksPlainText(document.blocks);
    int words = 0;
    bool inWord = false;
    // A word is counted at its first character, so runs of white space add nothing: "a  b " gives
    // 2 and an empty text 0. A dash standing alone between spaces counts as a word.
    for (const QChar character : plain) {
        const bool space = character.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QString statusText(int status)
{
    // 200 is set apart because capitalising would turn "OK" into "Ok".
    const QString phrase = status == 200 ? u"OK"_qs : capitalisedWords(httpReasonPhrase(status));
    return QString::number(status) + u' ' + phrase;
}

QString editingText(const BrowserModel::EditAccess& access)
{
    using Kind = BrowserModel::EditAccess::Kind;
    // There is no default case, so a compiler can warn when a new kind is not handled.
    switch (access.kind) {
    case Kind::denied: return reportText("refused for %1").arg(access.user.value_or(u"?"_qs));
    case Kind::granted: return access.user ? reportText("allowed for %1").arg(*access.user) : reportText("allowed");
    case Kind::checking: return reportText("checking…");
    case Kind::none: return reportText("read only (no editing API)");
    case Kind::signInAvailable: return reportText("possible after signing in (OAuth)");
    }
    return {};
}

}  // namespace verrin
