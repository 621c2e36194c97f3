#include "Verrin/printing/PrintPictures.h"

#include "Verrin/printing/PrintText.h"
#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/PicturePainter.h"
#include "Verrin/rendering/PrintAttachment.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"
#include "svg/SVGImage.h"

#include <QCoro/QCoroSignal>

#include <QGuiApplication>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cmath>
#include <optional>
#include <vector>

namespace verrin::PagePrinter {

namespace {

// The label of a missing picture: its box, its inset and its font.
constexpr double labelWidth = 280;
constexpr double labelHeight = 24;
constexpr double labelInsetX = 6;
constexpr double labelInsetY = 4;
constexpr double labelFontSize = 9;
// A picture's line reaches below it by its font's descent and leading; with
// its paragraph's spacing, no more than the rest of a page.
constexpr double pictureLineAllowance = 8;

// The schemes a link in a PDF may open.
bool opensInPDF(const QString& href)
{
    const std::optional<URL> url = URL::parse(href);
    return url && (url->hasScheme(u"http") || url->hasScheme(u"https") || url->hasScheme(u"mailto"));
}

// An animated picture prints as it stands this long after its animations
// end: the moment they have all settled on their last values.
constexpr double pastAnimationEnd = 0.001;

// The picture as it prints: when its animations have ended, or at their
// start when one of them repeats for ever.
std::shared_ptr<const SVGImage> printedFrame(const SVGImage& vector)
{
    const std::optional<double> end = vector.duration();
    return std::make_shared<const SVGImage>(vector.frame(end ? *end + pastAnimationEnd : 0));
}

struct Picture {
    int position = 0;
    std::shared_ptr<const RemoteImageAttachment> attachment;
    std::optional<QImage> image;
    bool waiting = false;
};

// Waits for the loads of a print pass: settles once when the last one ends
// or the time is up, whichever comes first.
class PictureWait : public QObject {
    Q_OBJECT
public:
    PictureWait(int pending, std::chrono::milliseconds limit) : m_pending(pending)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &PictureWait::settle);
        m_timer.start(limit);
    }
    void arrived()
    {
        if (--m_pending <= 0)
            settle();
    }
    bool isSettled() const { return m_settled; }

Q_SIGNALS:
    void settled();

private:
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        m_timer.stop();
        Q_EMIT settled();
    }

    int m_pending;
    bool m_settled = false;
    QTimer m_timer;
};

// A picture's printed size: never enlarged, its shape kept, no wider than
// `width` and no taller than a page.
QSizeF printedSize(QSizeF natural, double width, double height)
{
    const double scale = std::min({1.0, width / natural.width(), height / natural.height()});
    return {std::round(natural.width() * scale), std::round(natural.height() * scale)};
}

// A page's room for the picture at `position`: the paragraph holding it
// fits an empty page.
QSizeF pictureRoom(const QTextDocument& text, int position, QSizeF room)
{
    const QTextBlockFormat format = text.findBlock(position).blockFormat();
    const double spacing = format.topMargin() + format.bottomMargin() + pictureLineAllowance;
    return {room.width(), std::max(room.height() - spacing, 1.0)};
}

PrintAttachment printedPicture(const Picture& picture, const std::shared_ptr<const SVGImage>& vector, QSizeF room)
{
    PrintAttachment printed;
    const QImage image = picture.image.value_or(QImage());
    const QSizeF natural = vector ? vector->size() : image.deviceIndependentSize();
    if (!image.isNull() && natural.width() > 0 && natural.height() > 0) {
        const double width = picture.attachment->floated ? std::round(room.width() * floatedShare) : room.width();
        printed.size = printedSize(natural, width, room.height());
        if (vector) {
            printed.drawing = [vector = printedFrame(*vector), image](QPainter& painter, const QRectF& rect) {
                // Drawn afresh for the paper; what cannot be drawn keeps the picture it had.
                const double scale = svgPrintScale * rect.width() / std::max(vector->size().width(), 1.0);
                const std::optional<QImage> raster = vector->render(scale);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(rect, raster ? *raster : image);
            };
        } else {
            printed.drawing = [image](QPainter& painter, const QRectF& rect) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(rect, image);
            };
        }
        return printed;
    }
    printed.size = QSizeF(std::min(room.width(), labelWidth), labelHeight);
    printed.drawing = [note = pictureFailureNote(*picture.attachment)](QPainter& painter, const QRectF& rect) {
        drawTextLine(painter, rect.adjusted(labelInsetX, labelInsetY, -labelInsetX, -labelInsetY), note,
                     labelFontSize, Qt::AlignLeft);
    };
    return printed;
}

// Gives the character at `position` the format `format`.
void reformat(QTextDocument& text, int position, const QTextCharFormat& format)
{
    QTextCursor cursor(&text);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
}

// Gives the text of `link` in the paragraph at `blockPosition` its address
// when a PDF may open it, and takes its link away otherwise, piece by piece
// so that each keeps the rest of its format: the PDF writer makes a link
// annotation of any text that has an address at all, an empty one too.
void markLink(QTextCursor& cursor, int blockPosition, const LinkSpan& link)
{
    const bool opens = opensInPDF(link.address);
    const int from = blockPosition + link.start;
    const int to = from + link.length;
    std::vector<std::pair<int, QTextCharFormat>> pieces;  // where each begins
    const QTextBlock block = cursor.document()->findBlock(from);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() < to && fragment.position() + fragment.length() > from)
            pieces.emplace_back(std::max(fragment.position(), from), fragment.charFormat());
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        QTextCharFormat& format = pieces[i].second;
        format.setAnchor(opens);
        if (opens)
            format.setAnchorHref(link.address);
        else
            format.clearProperty(QTextFormat::AnchorHref);
        cursor.setPosition(pieces[i].first);
        cursor.setPosition(i + 1 < pieces.size() ? pieces[i + 1].first : to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

}  // namespace

QCoro::Task<void> preparePictures(QTextDocument& text, QSizeF room, ImageCache& pictures,
                                  std::chrono::milliseconds wait)
{
    // One pass over the text: the pictures, in text order, and the links.
    std::vector<Picture> found;
    std::vector<std::pair<int, LinkSpan>> links;  // with the position of their block
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (const LinkSpan& link : linkSpans(block))
            links.emplace_back(block.position(), link);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() != TextObject::picture)
                continue;
            const auto attachment =
                format.property(TextProperty::attachment).value<std::shared_ptr<const RemoteImageAttachment>>();
            if (!attachment)
                continue;
            for (int i = 0; i < fragment.length(); ++i)
                found.push_back({fragment.position() + i, attachment, std::nullopt, false});
        }
    }

    // Every load starts before any is awaited, so they run side by side.
    int pending = 0;
    for (Picture& picture : found)
        if (picture.attachment->url) {
            picture.image = pictures.cachedImage(*picture.attachment->url, picture.attachment->pageOrigin);
            picture.waiting = !picture.image;
            pending += picture.waiting ? 1 : 0;
        }
    if (pending > 0) {
        auto waiter = std::make_shared<PictureWait>(pending, wait);
        // A load that ends after the wait gave up finds its slot gone.
        auto slots = std::make_shared<std::vector<std::optional<QImage>>>(found.size());
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].waiting)
                pictures.load(*found[i].attachment->url, found[i].attachment->pageOrigin,
                              [weak = std::weak_ptr(waiter), slots, i](std::optional<QImage> image) {
                                  const auto alive = weak.lock();
                                  if (!alive || alive->isSettled())
                                      return;
                                  (*slots)[i] = std::move(image);
                                  alive->arrived();
                              });
        if (!waiter->isSettled())
            co_await qCoro(waiter.get(), &PictureWait::settled);
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].waiting)
                found[i].image = std::move((*slots)[i]);
    }

    for (const Picture& picture : found) {
        const auto vector = picture.attachment->url && picture.image
            ? pictures.cachedVector(*picture.attachment->url, picture.attachment->pageOrigin)
            : nullptr;
        QTextCharFormat format = charFormatAt(text, picture.position);
        format.setObjectType(TextObject::printed);
        format.setProperty(TextProperty::attachment,
                           QVariant::fromValue(std::make_shared<const PrintAttachment>(
                               printedPicture(picture, vector, pictureRoom(text, picture.position, room)))));
        reformat(text, picture.position, format);
    }
    // The PDF writer takes a link's address from the format of its text: a
    // link that a PDF may open gets its address there, the others lose
    // their link.
    QTextCursor cursor(&text);
    cursor.beginEditBlock();
    for (const auto& [blockPosition, link] : links)
        markLink(cursor, blockPosition, link);
    cursor.endEditBlock();
}

}  // namespace verrin::PagePrinter

#include "PrintPictures.moc"
