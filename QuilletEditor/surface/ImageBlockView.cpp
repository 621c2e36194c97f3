/*
 * Shows one picture or video block, read from local bytes or loaded from its address, with a badge
 * for its description and a delete button while selected. The constructor chooses the source, and
 * a picture not already kept by the loader arrives later through a callback. m_picture is what is
 * painted and measured, while m_still holds the decoded still to return to when an animation
 * stops. followMotion() alone starts playback, according to visibility and the reduced motion
 * setting. Selecting, deleting and editing go out through the given actions; the block itself is
 * not changed here.
 */
#include "QuilletEditor/surface/ImageBlockView.h"

#include "QuilletEditor/surface/AltTextSheet.h"
#include "QuilletEditor/surface/PictureLoader.h"

#include "base/motion/DesktopMotion.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace verrin {

namespace {

constexpr int cornerRadius = 10;
// Left free above and below the picture. heightForWidth() adds it twice, and painting and button
// placement take it off again, so they must agree.
constexpr int verticalPadding = 2;
constexpr int selectionBorder = 3;
constexpr int badgeInset = 8;
constexpr int playMarkRadius = 28;

}  // namespace

ImageBlockView::ImageBlockView(Block block, QColor tint, std::optional<URL> page, PictureLoader* loader,
                               Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_block(std::move(block))
    , m_tint(std::move(tint))
    , m_actions(std::move(actions))
    , m_delete(new QToolButton(this))
    , m_badge(new QToolButton(this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Layouts ask for heightForWidth() only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    m_delete->setText(QStringLiteral("✕"));
    m_delete->setAutoRaise(true);
    m_delete->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0, 0, 0, 140); border-radius: 12px; "
                                           "padding: 4px 8px; }"));
    // Hidden explicitly, or it would appear together with the view; setSelected() shows it.
    m_delete->hide();
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_actions.onDelete)
            m_actions.onDelete();
    });
    m_badge->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; background: rgba(255, 255, 255, 200); "
                                          "color: black; border-radius: 11px; padding: 5px 9px; }"));
    connect(m_badge, &QToolButton::clicked, this, &ImageBlockView::editDescription);

    if (m_block.localData) {
        // Bytes that give no animation leave m_animation empty. The still is decoded in either
        // case, as it is what shows when nothing plays.
        if (std::optional<AnimatedFrames> frames = AnimatedFrames::make(*m_block.localData))
            m_animation = std::move(frames);
        decodeLocalData(loader, page);
    } else {
        loadPicture(loader, page);
    }
    connect(&DesktopMotion::shared(), &DesktopMotion::changed, this, &ImageBlockView::followMotion);
    describe();
}

ImageBlockView::~ImageBlockView() = default;

// Ends in one of three ways: failed at once without a usable address or loader, filled at once
// from what the loader kept, or filled later by the callback.
void ImageBlockView::loadPicture(PictureLoader* loader, const std::optional<URL>& page)
{
    const std::optional<URL> address = URL::parse(m_block.url);
    if (!address || !loader) {
        m_failed = true;
        return;
    }
    // A row made again, after its description changed, shows its picture at once.
    if (std::optional<QImage> kept = loader->kept(*address, page)) {
        m_picture = std::move(*kept);
        return;
    }
    // The row may be gone, or made again for another picture, when the load ends.
    QPointer<ImageBlockView> self(this);
    loader->load(*address, page, [self](const std::optional<QImage>& image) {
        if (!self)
            return;
        // The failure only chooses the placeholder's words; a picture already present goes on
        // being painted.
        self->m_failed = !image;
        if (image)
            self->m_picture = *image;
        // The height follows the picture's proportions, so the layout must ask again before the
        // repaint is right.
        self->updateGeometry();
        self->update();
    });
}

void ImageBlockView::decodeLocalData(PictureLoader* loader, const std::optional<URL>& page)
{
    if (!loader) {
        m_failed = true;
        return;
    }
    // A kept still is taken during construction, with no placeholder in between.
    if (std::optional<QImage> kept = loader->keptData(m_block.url, *m_block.localData)) {
        showStill(*kept);
        return;
    }
    QPointer<ImageBlockView> self(this);
    // The loader answers only while it lives, so it is there to load from.
    loader->loadData(m_block.url, *m_block.localData, [self, loader, page](const std::optional<QImage>& image) {
        if (!self)
            return;
        // Data that is no picture leaves the address to load.
        if (!image) {
            self->loadPicture(loader, page);
            return;
        }
        self->showStill(*image);
        self->updateGeometry();
        self->update();
    });
}

// Keeps the still even while an animation plays, so that followMotion() has it to put back.
void ImageBlockView::showStill(const QImage& still)
{
    m_still = still;
    // A playing animation shows its own frames until it stops.
    if (!isAnimating())
        m_picture = still;
}

// Words everything from the description and the kind of block: a video described as "Harbour" is
// named "Video: Harbour" with the badge "✓ ALT", an undescribed image "Image, no description" with
// "ALT".
void ImageBlockView::describe()
{
    const bool empty = m_block.alt.isEmpty();
    const bool video = isVideo();
    if (!empty)
        setAccessibleName(video ? tr("Video: %1").arg(m_block.alt) : m_block.alt);
    else
        setAccessibleName(video ? tr("Video, no description") : tr("Image, no description"));
    setAccessibleDescription(empty ? tr("Adds a description.") : tr("Edits the description."));
    m_badge->setText(empty ? QStringLiteral("ALT") : QStringLiteral("✓ ALT"));
    m_badge->setAccessibleName(empty ? tr("Add description") : tr("Edit description"));
    m_delete->setAccessibleName(video ? tr("Remove video") : tr("Remove image"));
    m_delete->setToolTip(m_delete->accessibleName());
}

// Selection is set from outside; a click on the view only reports itself through onSelect.
void ImageBlockView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_delete->setVisible(selected);
    update();
}

bool ImageBlockView::isAnimating() const
{
    return m_playback && m_playback->isPlaying();
}

void ImageBlockView::editDescription()
{
    // One sheet at a time: another click on the badge while it is up does nothing.
    if (m_sheet)
        return;
    auto* sheet = new AltTextSheet(m_block.alt, m_picture, isVideo(), m_actions.onEditAlt, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

int ImageBlockView::heightForWidth(int width) const
{
    // Without a picture the placeholder's height stands in, which also keeps the division below
    // from a width of zero.
    if (m_picture.isNull() || m_picture.width() <= 0)
        return placeholderHeight + 2 * verticalPadding;
    // Multiplied in 64 bits, as height times width can exceed an int. A picture of 400 by 300 in a
    // width of 200 gives 150, and with the padding 154, if maxHeight allows it.
    const int height = int(qint64(m_picture.height()) * width / m_picture.width());
    return std::min(height, maxHeight) + 2 * verticalPadding;
}

QSize ImageBlockView::sizeHint() const
{
    // A view narrower than 200 pixels gives its hint as if it were 200 wide.
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

void ImageBlockView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ImageBlockView::placeButtons()
{
    const QRect area = rect().adjusted(0, verticalPadding, 0, -verticalPadding);
    // Sized before it is moved, since its place is reckoned from its own height; the delete button
    // likewise from its width.
    m_badge->adjustSize();
    m_badge->move(area.left() + badgeInset, area.bottom() - badgeInset - m_badge->height());
    m_delete->adjustSize();
    m_delete->move(area.right() - badgeInset - m_delete->width(), area.top() + badgeInset);
}

// Paints in layers, from the bottom: placeholder or picture, play mark, then the selection's wash
// and border.
void ImageBlockView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(0, verticalPadding, 0, -verticalPadding);
    QPainterPath rounded;
    rounded.addRoundedRect(area, cornerRadius, cornerRadius);
    const QColor primary = palette().color(QPalette::Text);
    if (m_picture.isNull()) {
        QColor fill = primary;
        fill.setAlphaF(0.06F);
        painter.fillPath(rounded, fill);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, Qt::AlignCenter, m_failed ? tr("Picture not available") : tr("Loading…"));
    } else {
        // The clip is undone by restore(), so the play mark and the selection border are not cut
        // by it.
        painter.save();
        painter.setClipPath(rounded);
        // A picture limited by the height is narrower than the area and stands at its left: 1000
        // by 1000 in an area of 800 by 400 is drawn 400 by 400 from the left edge.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.left(), area.top() + (area.height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, m_picture);
        painter.restore();
    }
    if (isVideo()) {
        // The play mark: a white triangle on a dark disc, in the middle.
        const QPointF centre = area.center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawEllipse(centre, playMarkRadius, playMarkRadius);
        painter.setBrush(Qt::white);
        // 28 times 0.8 is 22.4: the upright side lies 8.96 left of the centre and reaches 11.2 up
        // and down, and the tip lies 14 to the right.
        const qreal side = playMarkRadius * 0.8;
        const QPointF triangle[] = {centre + QPointF(-side / 2.5, -side / 2), centre + QPointF(-side / 2.5, side / 2),
                                    centre + QPointF(side / 1.6, 0)};
        painter.drawPolygon(triangle, 3);
    }
    if (m_selected) {
        QColor fill = primary;
        fill.setAlphaF(0.18F);
        painter.fillPath(rounded, fill);
        painter.setPen(QPen(m_tint, selectionBorder));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its line, so moving in by half its width, 1.5 of 3, keeps the whole
        // border inside the area.
        const qreal inset = selectionBorder / 2.0;
        painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    }
}

void ImageBlockView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_actions.onSelect)
        m_actions.onSelect();
}

void ImageBlockView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeButtons();
    // The widget already counts as visible here, which followMotion() requires before it plays.
    followMotion();
}

void ImageBlockView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing plays while hidden; showEvent() starts the animation again from followMotion().
    m_playback.reset();
}

// Can be called at any time: it stops what may no longer play, starts what may, and otherwise
// leaves things as they are.
void ImageBlockView::followMotion()
{
    // Only local data plays; a picture known by its address stays still.
    if (!m_animation || DesktopMotion::shared().reduced() || !isVisible()) {
        if (m_playback) {
            m_playback.reset();
            // Only a playback that was running puts the still back, so a picture loaded from an
            // address is not replaced by an empty one.
            m_picture = m_still;
            update();
        }
        return;
    }
    // Already playing: starting again would throw away the running playback.
    if (m_playback)
        return;
    m_playback = m_animation->play(largestFramePixels, [this](const QImage& frame) {
        m_picture = frame;
        update();
    });
}

}  // namespace verrin
