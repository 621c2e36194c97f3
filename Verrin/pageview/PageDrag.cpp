/*
 * Packs links and pictures for a drag or a copy; a picture's data starts out as its link's, so
 * both travel together.
 */
#include "Verrin/pageview/PageDrag.h"

#include <QBuffer>
#include <QMimeData>

namespace verrin {

std::unique_ptr<QMimeData> linkMimeData(const URL& address)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({toQUrl(address)});
    data->setText(address.toString());
    return data;
}

std::unique_ptr<QMimeData> pictureMimeData(const QImage& image, const std::optional<URL>& address)
{
    auto data = address ? linkMimeData(*address) : std::make_unique<QMimeData>();
    QByteArray png;
    QBuffer buffer(&png);
    // QImage writes its PNG through a device, so the buffer collects the bytes in `png`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    data->setData(QStringLiteral("image/png"), png);
    return data;
}

}  // namespace verrin
