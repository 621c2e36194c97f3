/*
 * Builds the Markdown text of a folder's page in one pass, keeping nothing between calls. Names
 * are read, hidden ones dropped, the rest sorted by collation keys and then split into subfolders
 * and Markdown files, so both lists inherit the sorted order. Each Markdown file is opened for its
 * title, and a readme's body is added last. An unreadable folder throws, while an unreadable file
 * merely loses its title or body.
 */
#include "Verrin/editing/FolderListing.h"

#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/loading/pages/PageSources.h"
#include "base/UnicodeText.h"
#include "markdown/FrontMatter.h"

#include <QLocale>
#include <QCoreApplication>
#include <QStringDecoder>

#include <unicode/ucol.h>

#include <algorithm>

namespace verrin {

namespace {

// A count of -1 means the text has no plural form; otherwise the count picks the form and replaces
// %n.
QString folderListingText(const char* text, int count = -1)
{
    return QCoreApplication::translate("FolderListing", text, nullptr, count);
}

// A name as literal text in a heading or a link text.
QString escapedName(QStringView name)
{
    return escapePunctuation(shownName(name));
}

// The bytes in `name` open and link the file; `shown` may have lost some of them, so it serves for
// display, sorting and telling the extension.
struct Entry {
    QByteArray name;
    QString shown;
};

// "Notes.MD" gives "md". A dot in first place starts a name rather than an extension, so ".md"
// gives nothing.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.sliced(dot + 1).toLower();
}

QString baseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? name : name.first(dot);
}

// A sort key in the order of the desktop's file manager: letters without
// regard to case, numbers by their value, in the user's language (the root
// order for the "C" locale, which knows none of this).
class FileManagerOrder {
public:
    FileManagerOrder()
    {
        const QString name = QLocale().name();
        // ICU takes an empty locale name as the root order, whereas a null pointer would mean the
        // default locale.
        const QByteArray locale = name == u"C" ? QByteArray() : name.toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(locale.constData(), &status);
        if (U_FAILURE(status)) {
            m_collator = nullptr;
            return;
        }
        // Compares runs of digits by value, so "page 2" comes before "page 10".
        ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        // Secondary strength ignores case but still tells "a" from "á".
        ucol_setStrength(m_collator, UCOL_SECONDARY);
    }
    // A copy would close the same collator twice.
    FileManagerOrder(const FileManagerOrder&) = delete;
    FileManagerOrder& operator=(const FileManagerOrder&) = delete;
    ~FileManagerOrder()
    {
        if (m_collator)
            ucol_close(m_collator);
    }

    QByteArray key(const QString& text) const
    {
        // Without a collator the order falls back to that of the UTF-8 bytes.
        if (!m_collator)
            return text.toUtf8();
        const auto* characters = reinterpret_cast<const UChar*>(text.utf16());
        QByteArray key(int(text.size()) * 4 + 16, Qt::Uninitialized);
        for (;;) {
            const int32_t length = ucol_getSortKey(m_collator, characters, int32_t(text.size()),
                reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
            // ucol_getSortKey() returns the length it needs even when the buffer is too small, so
            // a second round with that size fits.
            if (length <= key.size()) {
                // A length of 0 reports an error; max() then makes the key empty instead of asking
                // for a size of -1.
                key.resize(std::max(length, 1) - 1);  // without the final zero
                return key;
            }
            key.resize(length);
        }
    }

private:
    UCollator* m_collator = nullptr;
};

// Sorts in the file manager's order; equal names by their bytes.
void sortLikeFileManager(QList<Entry>& entries)
{
    // Each key is made once per entry, not once per comparison.
    const FileManagerOrder order;
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.emplace_back(order.key(entries[i].shown), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        // "A.md" and "a.md" have equal keys; their bytes then put "A.md" first, so the order
        // doesn't depend on how the folder was read.
        return a.first != b.first ? a.first < b.first : entries[a.second].name < entries[b.second].name;
    });
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    // Entries are moved only after sorting, because the comparison above still reads their names.
    for (const auto& key : keys)
        sorted.append(std::move(entries[key.second]));
    entries = std::move(sorted);
}

// The text of a readme or index file as strict UTF-8, its front matter dropped.
std::optional<QString> readmeBody(const QByteArray& path)
{
    QByteArray bytes;
    try {
        bytes = readLocalFile(path, maxLocalPageBytes());
    } catch (const LocalFileError&) {
        return std::nullopt;
    }
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs on conversion to QString, so hasError() means something only after this
    // line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(u"---\n")) {
        // In "---\ntitle: A\n---\nHi" the closing mark is found at 12, and skipping its 5
        // characters leaves "Hi". Without a closing mark the text stays whole.
        const qsizetype end = text.indexOf(u"\n---\n", 4);
        if (end >= 0)
            text = text.sliced(end + 5);
    }
    return text;
}

}  // namespace

QString folderListing(const QByteArray& path)
{
    qsizetype leftOut = 0;
    QList<Entry> entries;
    for (QByteArray& name : folderEntries(path, maxListedEntries, &leftOut)) {
        if (name.startsWith('.'))
            continue;
        // Must come before the name is moved away in the next line.
        QString shown = displayName(name);
        entries.append({std::move(name), std::move(shown)});
    }
    sortLikeFileManager(entries);

    const QByteArray folder = path.endsWith('/') ? path : path + '/';
    // These point into `entries`, which must not be changed from here on.
    QList<const Entry*> subfolders;
    QList<const Entry*> markdownFiles;
    for (const Entry& entry : entries) {
        // Status follows links, so a link to a folder is listed as a folder.
        const std::optional<FileStatus> status = fileStatus(folder + entry.name);
        if (status && status->isFolder)
            subfolders.append(&entry);
        else if (markdownExtensions().contains(extensionOf(entry.shown)))
            markdownFiles.append(&entry);
    }
    // Ten visible entries with 2 subfolders and 5 Markdown files leave 3. Hidden names are not
    // counted, except those beyond the listing limit, whose names were never looked at.
    const qsizetype others = entries.size() - subfolders.size() - markdownFiles.size() + leftOut;

    const QByteArray folderName = lastSegment(path);
    QString text = u"# "_qs + escapedName(folderName.isEmpty() ? u"/"_qs : displayName(folderName)) + u"\n\n"_qs;
    for (const Entry* subfolder : subfolders) {
        text += u"- 📁 ["_qs + escapedName(subfolder->shown) + u"/]("_qs + percentEncodedSegment(subfolder->name)
            + u"/)\n"_qs;
    }
    for (const Entry* file : markdownFiles) {
        const std::optional<QString> title = fileTitle(folder + file->name);
        const QString link = u"]("_qs + percentEncodedSegment(file->name) + u')';
        // A file "ideas.md" titled "Ideas" shows its title alone; titled "Plans", it shows the
        // file name as well.
        if (title && title->compare(baseName(file->shown), Qt::CaseInsensitive) != 0)
            text += u"- ["_qs + escapedName(*title) + link + u" · "_qs + codeSpan(file->shown) + u'\n';
        else
            text += u"- ["_qs + escapedName(title.value_or(file->shown)) + link + u'\n';
    }
    if (subfolders.isEmpty() && markdownFiles.isEmpty())
        text += u'*' + folderListingText("No Markdown files here.") + u"*\n"_qs;
    if (others > 0)
        text += u"\n*"_qs + folderListingText("%n other files not shown.", int(std::min<qsizetype>(others, INT_MAX))) + u"*\n"_qs;

    // When both names are present, the sorted order decides which one is used.
    const auto readme = std::find_if(markdownFiles.cbegin(), markdownFiles.cend(), [](const Entry* file) {
        const QString name = file->shown.toLower();
        return name == u"readme.md" || name == u"index.md";
    });
    if (readme != markdownFiles.cend()) {
        if (const std::optional<QString> body = readmeBody(folder + (*readme)->name))
            text += u"\n---\n\n"_qs + *body;
    }
    return text;
}

std::optional<QString> fileTitle(const QByteArray& path)
{
    const std::optional<QByteArray> start = readFileStart(path, titleBytes);
    if (!start)
        return std::nullopt;
    const QString text = decodeUTF8(std::string_view(start->constData(), size_t(start->size())));
    const FrontMatter::Split split = splitFrontMatter(text);
    if (!split.fields.isEmpty()) {
        const QString title = split.fields.value(u"title"_qs).trimmed();
        // A blank title falls through to the search for a heading.
        if (!title.isEmpty())
            return title;
    } else if (split.body.startsWith(u"---") || split.body.startsWith(u"+++")) {
        // With no fields read, a "# " line below such an opening may be a comment inside front
        // matter rather than a heading.
        return std::nullopt;
    }
    for (const QStringView line : split.body.tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QStringView trimmed = line.trimmed();
        // The space matters: "## Part" does not match, so deeper headings are passed over.
        if (trimmed.startsWith(u"# "))
            return trimmed.sliced(2).trimmed().toString();
    }
    return std::nullopt;
}

}  // namespace verrin
