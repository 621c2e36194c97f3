/*
 * Turns clipboard contents into items or a link for the host, or into nothing so that the paste
 * goes on as text. Local files are looked at first and settle the matter alone; without them the
 * offered formats and the text are classified together, and picture or video data is fetched after
 * that. Items carry a closure that yields their bytes: a file's is read when the closure runs,
 * clipboard data is already held by it. No state is kept between calls.
 */
#include "QuilletEditor/PasteboardMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>

namespace verrin::PasteboardMedia {

namespace {

using ItemProvider = MarkdownEditorTypes::ItemProvider;

// Both lists serve links alone and must stay in lower case, since the extension is lowered before
// the lookup; local files go by the MIME database.
const QStringList videoExtensions{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
                                  QStringLiteral("webm")};
const QStringList imageExtensions{QStringLiteral("gif"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                  QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("heic")};

bool isMediaType(const QString& format)
{
    return format.startsWith(u"image/") || format.startsWith(u"video/");
}

// The type a file's name says it is, when that is a picture or a video.
std::optional<QString> mediaTypeOfName(const QString& path)
{
    // Matches by extension without reading the file, so a picture with no known extension is left
    // out.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isValid() && isMediaType(type.name()))
        return type.name();
    return std::nullopt;
}

std::optional<ItemProvider> fileItem(const QString& path, const QString& type)
{
    // Read only when the host asks for it, and no more than the bound.
    return ItemProvider{type, QFileInfo(path).fileName(), [path] {
                            QFile file(path);
                            // A missing, unreadable or oversized file gives empty bytes; the host
                            // gets no other sign of failure.
                            if (!file.open(QIODevice::ReadOnly) || file.size() > maxItemBytes)
                                return QByteArray();
                            return file.read(maxItemBytes);
                        }};
}

std::optional<ItemProvider> dataItem(const QMimeData& clipboard)
{
    QStringList types;
    for (const QString& format : clipboard.formats())
        if (isMediaType(format))
            types.append(format);
    if (types.isEmpty())
        return std::nullopt;
    // GIF wins over the order of the formats, as a still format beside it would lose the
    // animation.
    const QString chosen = types.contains(u"image/gif") ? QStringLiteral("image/gif") : types.first();
    const QByteArray bytes = clipboard.data(chosen);
    if (bytes.isEmpty() || bytes.size() > maxItemBytes)
        return std::nullopt;
    // The closure owns the bytes, so it works after the clipboard has changed.
    return ItemProvider{chosen, QString(), [bytes] { return bytes; }};
}

QStringList filePaths(const QMimeData& clipboard)
{
    QStringList paths;
    for (const QUrl& url : clipboard.urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

std::optional<URL> webLink(const URL& address, const QString& text)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return address;
}

std::optional<Kind> classify(const QStringList& formats, const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    std::optional<URL> link;
    if (const std::optional<URL> address = URL::parse(trimmed); address && !trimmed.isEmpty())
        link = webLink(*address, trimmed);
    const bool hasMediaType = std::any_of(formats.begin(), formats.end(), isMediaType);
    if (hasMediaType && (trimmed.isEmpty() || link))
        return Items{};
    if (link) {
        const QString path = link->path;
        const QString extension = path.mid(path.lastIndexOf(u'.') + 1).toLower();
        // Without a dot, lastIndexOf gives -1 and the whole path would pass for the extension,
        // hence the contains test. "/a/Clip.MP4" gives "mp4".
        if (path.contains(u'.') && (videoExtensions.contains(extension) || imageExtensions.contains(extension)))
            return *link;
    }
    return std::nullopt;
}

std::optional<MarkdownEditorTypes::PastedMedia> read(const QMimeData& clipboard)
{
    if (const QStringList paths = filePaths(clipboard); !paths.isEmpty()) {
        std::vector<ItemProvider> items;
        for (const QString& path : paths)
            if (const std::optional<QString> type = mediaTypeOfName(path))
                if (std::optional<ItemProvider> item = fileItem(path, *type))
                    items.push_back(std::move(*item));
        // Files without any media end here, even if the clipboard also offers picture data.
        if (items.empty())
            return std::nullopt;
        return MarkdownEditorTypes::PastedMedia(std::move(items));
    }
    const std::optional<QString> text = clipboard.hasText() ? std::optional(clipboard.text()) : std::nullopt;
    const std::optional<Kind> kind = classify(clipboard.formats(), text);
    if (!kind)
        return std::nullopt;
    if (const URL* link = std::get_if<URL>(&*kind))
        return MarkdownEditorTypes::PastedMedia(*link);
    std::vector<ItemProvider> items;
    if (std::optional<ItemProvider> item = dataItem(clipboard))
        items.push_back(std::move(*item));
    // Empty or oversized data leaves an empty list, which is still a result, not a request to
    // paste text.
    return MarkdownEditorTypes::PastedMedia(std::move(items));
}

bool hasMedia(const QMimeData& clipboard)
{
    // Looks at formats alone and fetches no data.
    const QStringList formats = clipboard.formats();
    return clipboard.hasUrls() || std::any_of(formats.begin(), formats.end(), isMediaType);
}

}  // namespace verrin::PasteboardMedia
