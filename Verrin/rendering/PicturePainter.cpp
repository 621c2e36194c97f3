#include "Verrin/rendering/PicturePainter.h"

#include "svg/DrawingThreads.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace verrin {

namespace {

constexpr double cornerRadius = 6;
constexpr double noteInset = 8;     // left and right of the failure note
constexpr double spinnerSize = 16;  // a small spinner in the middle

void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, double phase)
{
    // Qt's angles are in sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    const int start = int(std::lround((90 - 360 * phase) * 16));
    const QRectF spinner(rect.center().x() - spinnerSize / 2, rect.center().y() - spinnerSize / 2, spinnerSize,
                         spinnerSize);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(spinner.adjusted(1, 1, -1, -1), start, 270 * 16);
}

// Bytes of SVG pictures drawn at the sizes they are shown at, kept between
// paints; the least recently drawn go first, so zooming cannot pile them up.
constexpr qint64 sharpRasterBytes = 64LL * 1024 * 1024;

struct SharpRaster {
    std::weak_ptr<const SVGImage> picture;  // the key's address alone may be reused
    QImage image;
};

// `picture` drawn `pixels` wide, on a drawing thread (whose stack its
// drawing needs); null when it cannot be drawn.
QImage sharpRaster(const std::shared_ptr<const SVGImage>& picture, QSize pixels)
{
    static QCache<QString, SharpRaster> kept(sharpRasterBytes / 1024);
    const QString key = QStringLiteral("%1 %2x%3")
                            .arg(quintptr(picture.get()))
                            .arg(pixels.width())
                            .arg(pixels.height());
    if (const SharpRaster* found = kept.object(key); found && found->picture.lock() == picture)
        return found->image;
    const double scale = pixels.width() / picture->size().width();
    QFuture<std::optional<QImage>> drawing =
        QtConcurrent::run(&svg::drawingThreads(), [picture, scale] { return picture->render(scale); });
    const std::optional<QImage> drawn = drawing.result();
    if (!drawn)
        return {};
    kept.insert(key, new SharpRaster{picture, *drawn},
                std::max<qint64>(4LL * drawn->width() * drawn->height() / 1024, 1));
    return *drawn;
}

// The raster to show in `rect`: for an SVG picture, one drawn at the
// device pixels `rect` covers, so it stays sharp at every zoom and pixel ratio.
QImage shownRaster(const QPainter& painter, const QRectF& rect, const PictureState& state)
{
    if (!state.vector || state.vector->size().width() <= 0)
        return state.image;
    const QRectF device = painter.deviceTransform().mapRect(rect);
    const QSize pixels(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    if (std::abs(pixels.width() - state.image.width()) <= 1 && std::abs(pixels.height() - state.image.height()) <= 1)
        return state.image;
    const QImage sharp = sharpRaster(state.vector, pixels);
    return sharp.isNull() ? state.image : sharp;
}

}  // namespace

QString pictureFailureNote(const RemoteImageAttachment& attachment)
{
    const QString description = attachment.alt.isEmpty()
        ? QCoreApplication::translate("ImageBox", "Image unavailable")
        : attachment.alt;
    return QStringLiteral("\u26A0\uFE0E ") + description;
}

void paintPicture(QPainter& painter, const QRectF& rect, const RemoteImageAttachment& attachment,
                  const PictureState& state, const Theme& theme, double spinnerPhase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    if (!state.image.isNull()) {
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(rect, shownRaster(painter, rect, state));
        painter.restore();
        return;
    }
    QColor ground = theme.resolved(theme.text);
    ground.setAlphaF(0.06f);
    painter.fillPath(shape, ground);
    if (!state.failed) {
        paintSpinner(painter, rect, theme.resolved(theme.secondary), spinnerPhase);
    } else {
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(theme.resolved(theme.secondary));
        const QRectF noteRect = rect.adjusted(noteInset, 0, -noteInset, 0);
        const QString note = QFontMetricsF(font).elidedText(pictureFailureNote(attachment), Qt::ElideRight,
                                                            noteRect.width());
        painter.drawText(noteRect, Qt::AlignLeft | Qt::AlignVCenter, note);
    }
    painter.restore();
}

}  // namespace verrin
