/*
 * Paints an attachment in one of four ways, tried in this order: a video on black, a picture that
 * is there, a spinner, a failure note. paintPicture() decides from the attachment and its state
 * and keeps nothing between calls, so the spinner turns only as the caller passes new phases.
 */
#include "Verrin/rendering/PicturePainter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace verrin {

namespace {

constexpr double cornerRadius = 6;
constexpr double noteInset = 8;     // left and right of the failure note
constexpr double spinnerSize = 16;  // a small spinner in the middle

// Phase 0 starts the arc at twelve o'clock (90 * 16 = 1440), phase 0.25 at three o'clock (0), a
// quarter turn clockwise.
void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, double phase)
{
    // Qt's angles are in sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    const int start = int(std::lround((90 - 360 * phase) * 16));
    const QRectF spinner(rect.center().x() - spinnerSize / 2, rect.center().y() - spinnerSize / 2, spinnerSize,
                         spinnerSize);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Drawn one unit in, half the pen's width, so that the stroke stays within the spinner's
    // square.
    painter.drawArc(spinner.adjusted(1, 1, -1, -1), start, 270 * 16);
}

}  // namespace

QSize devicePixels(const QPainter& painter, const QRectF& rect)
{
    const QRectF device = painter.deviceTransform().mapRect(rect);
    // Rounded up and at least 1, so that an empty rect still gives a usable size; 100.2 by 50 at a
    // ratio of 2 gives 201 by 100.
    return {std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height())))};
}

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
    if (attachment.video) {
        // A video stands on black with its poster fitted in; its box plays it there.
        painter.fillPath(shape, Qt::black);
        if (!state.image.isNull()) {
            // Intersecting rounds the corners and keeps any clip the caller has set.
            painter.setClipPath(shape, Qt::IntersectClip);
            // A 640 by 480 poster in a 320 by 180 rect becomes 240 by 180, with 40 of black at
            // each side.
            const QSizeF fitted = state.image.deviceIndependentSize().scaled(rect.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(rect.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), state.image);
        }
        painter.restore();
        return;
    }
    if (!state.image.isNull()) {
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(rect, state.image);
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
        // Measured with the font just set on the painter, so that the shortened note fits the
        // width it is drawn in.
        const QString note = QFontMetricsF(font).elidedText(pictureFailureNote(attachment), Qt::ElideRight,
                                                            noteRect.width());
        painter.drawText(noteRect, Qt::AlignLeft | Qt::AlignVCenter, note);
    }
    painter.restore();
}

}  // namespace verrin
