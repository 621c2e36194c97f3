/*
 * Packs a page address into drag data and reads addresses back out of a drop. Both directions
 * share one UTF-16 layout, an address line followed by its title line. On a drop the URL list
 * decides which addresses come; titles are only looked up by address text.
 */
#include "Verrin/app/toolbar/AddressDrag.h"

#include "Verrin/loading/addresses/ShownAddress.h"
#include "Verrin/loading/addresses/WebAddress.h"

#include <QMimeData>
#include <QStringList>

namespace verrin {
namespace {

// The titles of a drop in `addressWithTitleFormat`, by address text.
std::vector<std::pair<QString, QString>> droppedTitles(const QMimeData& data)
{
    const QByteArray bytes = data.data(QString::fromLatin1(addressWithTitleFormat));
    // The size counts bytes and fromUtf16 counts two-byte units, so an odd last byte is dropped.
    const QStringList lines
        = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2).split(u'\n');
    std::vector<std::pair<QString, QString>> titles;
    // Five lines give the pairs 0-1 and 2-3; a last line without a partner is left out.
    for (qsizetype line = 0; line + 1 < lines.size(); line += 2)
        titles.emplace_back(lines[line].trimmed(), lines[line + 1]);
    return titles;
}

std::optional<QString> cleanTitle(const QString& title)
{
    const QString trimmed = title.trimmed().left(maxDroppedTitleLength);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

}  // namespace

std::unique_ptr<QMimeData> addressMimeData(const URL& page, const QString& title)
{
    const URL address = withoutUserInfo(page);
    auto data = std::make_unique<QMimeData>();
    const QString text = address.toString();
    data->setUrls({toQUrl(address)});
    data->setText(text);
    const QString withTitle = text + u'\n' + title;
    // The byte array copies the text at two bytes a unit, so 10 units give 20 bytes.
    data->setData(QString::fromLatin1(addressWithTitleFormat),
        QByteArray(reinterpret_cast<const char*>(withTitle.utf16()), withTitle.size() * 2));
    return data;
}

bool mimeDataHasURL(const QMimeData& data)
{
    // True does not promise a result from droppedAddresses, which skips addresses that cannot be
    // browsed.
    return data.hasUrls();
}

std::vector<DroppedAddress> droppedAddresses(const QMimeData& data)
{
    const std::vector<std::pair<QString, QString>> titles = droppedTitles(data);
    std::vector<DroppedAddress> addresses;
    for (const QUrl& dropped : data.urls()) {
        std::optional<URL> address = urlFromQUrl(dropped);
        if (!address || !isBrowsableAddress(*address))
            continue;
        const QString text = address->toString();
        std::optional<QString> title;
        // The first pair with the same text decides, even when its title cleans to none.
        for (const auto& [titledText, titleText] : titles)
            if (titledText == text) {
                title = cleanTitle(titleText);
                break;
            }
        addresses.push_back({std::move(*address), std::move(title)});
    }
    return addresses;
}

}  // namespace verrin
