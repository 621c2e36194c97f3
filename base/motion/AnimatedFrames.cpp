#include "base/motion/AnimatedFrames.h"

#include "base/PictureFormats.h"
#include "base/motion/AnimatedPNG.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

// A reader over `buffer` that takes the format from the bytes, never from a name.
void openReader(QBuffer& buffer, QImageReader& reader)
{
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
}

}  // namespace

// Reads the frames of one picture in order: a frame of a GIF may build on the
// one before, so going back means starting over. Used by one thread at a time.
struct AnimatedFrames::Decoder {
    QByteArray bytes;
    std::shared_ptr<const AnimatedPNG> png;
    int largestPixelSize = 0;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QImageReader> reader;
    int next = 0;  // the frame the reader reads next
    std::unique_ptr<AnimatedPNG::Composer> composer;

    Frame frame(int index)
    {
        if (png)
            return pngFrame(index);
        if (!reader || index < next) {
            reader.reset();
            buffer = std::make_unique<QBuffer>();
            buffer->setData(bytes);
            reader = std::make_unique<QImageReader>();
            openReader(*buffer, *reader);
            next = 0;
        }
        Frame frame{{}, usualDelay};
        while (next <= index) {
            if (largestPixelSize > 0) {
                const QSize size = reader->size();
                if (size.isValid() && std::max(size.width(), size.height()) > largestPixelSize)
                    reader->setScaledSize(size.scaled(largestPixelSize, largestPixelSize, Qt::KeepAspectRatio));
            }
            QImage image = reader->read();
            frame = {next == index ? std::move(image) : QImage(), delayOf(reader->nextImageDelay())};
            ++next;
            if (!reader->canRead() && next <= index)
                break;
        }
        return frame;
    }

    // Composed at the canvas's size, then made smaller as Qt's reader would.
    Frame pngFrame(int index)
    {
        if (!composer)
            composer = std::make_unique<AnimatedPNG::Composer>(png);
        QImage image = composer->frame(index);
        if (largestPixelSize > 0 && !image.isNull() && std::max(image.width(), image.height()) > largestPixelSize)
            image = image.scaled(largestPixelSize, largestPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return {std::move(image), delayOf(int(png->frameDelay(index).count()))};
    }

    static std::chrono::milliseconds delayOf(int milliseconds)
    {
        const std::chrono::milliseconds delay(milliseconds);
        return delay < shortestDelay ? usualDelay : delay;
    }
};

std::optional<AnimatedFrames> AnimatedFrames::make(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (std::optional<AnimatedPNG> png = AnimatedPNG::read(bytes)) {
        const int count = std::min(png->frameCount(), maxFrames);
        const QSize size = png->size();
        if (count < 2 || qint64(size.width()) * size.height() > maxFramePixels)
            return std::nullopt;
        return AnimatedFrames(bytes, count, size, std::make_shared<const AnimatedPNG>(std::move(*png)));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader;
    openReader(buffer, reader);
    if (!isWebPictureFormat(reader.format()) || !reader.supportsAnimation())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxFramePixels)
        return std::nullopt;
    // A GIF is decoded onto its logical screen, whatever the size of its
    // frames: the screen counts too.
    if (reader.format() == "gif" && bytes.size() >= 10) {
        const auto word = [&bytes](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
        if (qint64(word(6)) * word(8) > maxFramePixels)
            return std::nullopt;
    }
    const int count = std::min(reader.imageCount(), maxFrames);
    if (count < 2)
        return std::nullopt;
    return AnimatedFrames(bytes, count, size, nullptr);
}

QImage AnimatedFrames::frameImage(int index, int largestPixelSize) const
{
    Decoder decoder{m_bytes, m_png, largestPixelSize, {}, {}, 0, {}};
    return decoder.frame(index).image;
}

std::chrono::milliseconds AnimatedFrames::frameDelay(int index) const
{
    Decoder decoder{m_bytes, m_png, 1, {}, {}, 0, {}};
    return decoder.frame(index).delay;
}

std::unique_ptr<AnimatedFrames::Playback> AnimatedFrames::play(int largestPixelSize,
                                                               std::function<void(const QImage&)> show) const
{
    return std::make_unique<Playback>(*this, largestPixelSize, std::move(show));
}

AnimatedFrames::Playback::Playback(const AnimatedFrames& frames, int largestPixelSize,
                                   std::function<void(const QImage&)> show)
    : m_decoder(std::make_shared<Decoder>(Decoder{frames.m_bytes, frames.m_png, largestPixelSize, {}, {}, 0, {}})),
      m_show(std::move(show)),
      m_count(frames.m_count)
{
    // No tolerance: a frame's delay is its own, not the timer's.
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_wait, &QTimer::timeout, this, &Playback::decodeNext);
    decodeNext();
}

AnimatedFrames::Playback::~Playback() = default;

void AnimatedFrames::Playback::stop()
{
    m_stopped = true;
    m_wait.stop();
    // A decode in flight runs to its end on its thread, its frame unshown.
    delete std::exchange(m_watcher, nullptr);
}

void AnimatedFrames::Playback::decodeNext()
{
    if (m_stopped)
        return;
    m_watcher = new QFutureWatcher<Frame>(this);
    connect(m_watcher, &QFutureWatcherBase::finished, this, &Playback::decoded);
    m_watcher->setFuture(QtConcurrent::run([decoder = m_decoder, index = m_next] { return decoder->frame(index); }));
}

void AnimatedFrames::Playback::decoded()
{
    QFutureWatcher<Frame>* watcher = std::exchange(m_watcher, nullptr);
    const Frame frame = watcher->result();
    watcher->deleteLater();
    if (m_stopped)
        return;
    // A frame that cannot be decoded leaves the one before on screen for its time.
    if (!frame.image.isNull()) {
        m_shown = m_next;
        m_show(frame.image);
    }
    if (m_stopped)
        return;
    m_next = (m_next + 1) % m_count;
    // Counted from now: decoding and showing add to the period.
    m_wait.start(frame.delay);
}

}  // namespace verrin
