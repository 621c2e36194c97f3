/*
 * Walks an animated PNG's chunks once, noting each kept frame's region, delay, operations and
 * where its compressed bytes lie; no pixels are decoded then. A Composer later has framePNG build
 * a complete PNG for one frame, decodes it with Qt and paints it on a canvas kept between calls. A
 * frame may build on what earlier ones left, so frames are composed in ascending order. The noted
 * offsets are valid only for the bytes stored beside them in the same picture.
 */
#include "base/motion/AnimatedPNG.h"

#include <QPainter>

#include <array>

namespace verrin {

namespace {

constexpr char signature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype signatureSize = 8;
// A chunk's length, type and CRC around its data.
constexpr qsizetype chunkFrame = 12;
constexpr qsizetype headerSize = 13;
constexpr qsizetype animationControlSize = 8;
constexpr qsizetype frameControlSize = 26;
// PNG limits a chunk's length to 2^31 - 1.
constexpr quint32 maxChunkLength = 0x7fff'ffff;

enum Dispose : quint8 { disposeNone = 0, disposeBackground = 1, disposePrevious = 2 };
enum Blend : quint8 { blendSource = 0, blendOver = 1 };

// Big-endian, as PNG stores its numbers: the bytes 00 00 01 2C give 300. The caller makes sure
// that four bytes are there. Going through quint8 keeps a byte above 0x7f from being sign-extended
// where char is signed.
quint32 word(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return quint32(quint8(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

quint16 halfWord(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// CRC-32 as PNG defines it, one table lookup per byte. The table is built on the first call;
// initialising a static local is thread-safe, so several decoding threads may share it.
quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb8'8320U ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 c = 0xffff'ffffU;
    for (char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffff'ffffU;
}

void appendWord(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(value >> shift & 0xff));
}

void appendChunk(QByteArray& out, const char* type, QByteArrayView data)
{
    appendWord(out, quint32(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    appendWord(out, crc32(QByteArrayView(out).sliced(start)));
}

// The chunks before the image data that say how its pixels read.
bool isSharedChunk(QByteArrayView type)
{
    static const std::array<QByteArrayView, 7> shared{"PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"};
    return std::find(shared.begin(), shared.end(), type) != shared.end();
}

}  // namespace

std::optional<AnimatedPNG> AnimatedPNG::read(const QByteArray& bytes)
{
    if (!bytes.startsWith(QByteArrayView(signature, signatureSize)))
        return std::nullopt;
    AnimatedPNG picture;
    picture.m_bytes = bytes;
    bool animated = false;
    bool seenImageData = false;
    // Frame control after the image data began: the image data is the
    // default picture's alone, not the first frame's.
    bool firstFrameIsImageData = false;
    qsizetype at = signatureSize;
    for (int chunks = 0; chunks < maxChunks && at + chunkFrame <= bytes.size(); ++chunks) {
        const quint32 length = word(bytes, at);
        // Compared by subtraction, which the loop condition keeps from going negative. A chunk cut
        // off at the file's end stops the walk, and the frames found so far still count.
        if (length > maxChunkLength || qsizetype(length) > bytes.size() - at - chunkFrame)
            break;
        const QByteArrayView type = QByteArrayView(bytes).sliced(at + 4, 4);
        const qsizetype data = at + 8;
        // Past the data and the CRC: a 13-byte header chunk at 8 has its data at 16 and the next
        // chunk at 33.
        at = data + length + 4;
        if (chunks == 0) {
            if (type != "IHDR" || length != headerSize)
                return std::nullopt;
            picture.m_size = QSize(int(std::min<quint32>(word(bytes, data), INT_MAX)),
                                   int(std::min<quint32>(word(bytes, data + 4), INT_MAX)));
            picture.m_headerTail = bytes.mid(data + 8, headerSize - 8);
            if (picture.m_size.isEmpty() || qint64(picture.m_size.width()) * picture.m_size.height() > maxCanvasPixels)
                return std::nullopt;
        } else if (type == "IEND") {
            break;
        } else if (type == "acTL" && length == animationControlSize && !seenImageData) {
            animated = true;
        } else if (type == "fcTL" && length == frameControlSize) {
            if (int(picture.m_frames.size()) >= maxFrames)
                break;
            Frame frame;
            // Clamped so that a size above INT_MAX doesn't turn negative as an int. For a frame
            // wider than the canvas the subtraction below is negative and becomes a huge quint32,
            // so the offset test alone would let it pass; the size tests after it catch that.
            const QSize frameSize(int(std::min<quint32>(word(bytes, data + 4), INT_MAX)),
                                  int(std::min<quint32>(word(bytes, data + 8), INT_MAX)));
            const quint32 x = word(bytes, data + 12);
            const quint32 y = word(bytes, data + 16);
            // A frame must lie on the canvas; one that does not spoils the animation.
            if (frameSize.isEmpty() || x > quint32(picture.m_size.width() - frameSize.width())
                || y > quint32(picture.m_size.height() - frameSize.height())
                || frameSize.width() > picture.m_size.width() || frameSize.height() > picture.m_size.height())
                return std::nullopt;
            frame.region = QRect(QPoint(int(x), int(y)), frameSize);
            frame.delayNumerator = halfWord(bytes, data + 20);
            frame.delayDenominator = halfWord(bytes, data + 22);
            frame.dispose = quint8(bytes[data + 24]);
            frame.blend = quint8(bytes[data + 25]);
            if (frame.dispose > disposePrevious || frame.blend > blendOver)
                return std::nullopt;
            if (picture.m_frames.empty() && !seenImageData) {
                // The first frame, when it is the image data, covers the canvas.
                if (frame.region != QRect(QPoint(), picture.m_size))
                    return std::nullopt;
                firstFrameIsImageData = true;
            }
            picture.m_frames.push_back(std::move(frame));
        } else if (type == "IDAT") {
            seenImageData = true;
            if (firstFrameIsImageData && picture.m_frames.size() == 1)
                picture.m_frames.back().data.emplace_back(data, length);
        } else if (type == "fdAT" && length > 4) {
            // The first four bytes are a sequence number, not image data. When the first frame is
            // the IDAT data, fdAT chunks count only from the second frame on.
            if (!picture.m_frames.empty() && (picture.m_frames.size() > 1 || !firstFrameIsImageData))
                picture.m_frames.back().data.emplace_back(data + 4, length - 4);
        } else if (!seenImageData && isSharedChunk(type)) {
            // Kept with its length, type and CRC, so that framePNG can insert it unchanged.
            picture.m_sharedChunks.append(bytes.mid(data - 8, length + chunkFrame));
        }
    }
    if (!animated || picture.m_frames.empty())
        return std::nullopt;
    return picture;
}

std::chrono::milliseconds AnimatedPNG::frameDelay(int index) const
{
    const Frame& frame = m_frames.at(std::size_t(index));
    const int denominator = frame.delayDenominator == 0 ? 100 : frame.delayDenominator;
    // Rounded down to whole milliseconds: 1/30 gives 33, and 5 over 0 counts as 5/100, giving 50.
    return std::chrono::milliseconds(qint64(frame.delayNumerator) * 1000 / denominator);
}

QByteArray AnimatedPNG::framePNG(int index) const
{
    const Frame& frame = m_frames.at(std::size_t(index));
    if (frame.data.empty())
        return {};
    QByteArray header;
    appendWord(header, quint32(frame.region.width()));
    appendWord(header, quint32(frame.region.height()));
    // Bit depth, colour type and the other three bytes are the same for every frame; only width
    // and height differ.
    header.append(m_headerTail);
    QByteArray imageData;
    // One compressed stream may be split over several chunks; joined in file order, the pieces
    // form a single IDAT.
    for (const auto& [offset, length] : frame.data)
        imageData.append(QByteArrayView(m_bytes).sliced(offset, length));
    QByteArray png(signature, signatureSize);
    appendChunk(png, "IHDR", header);
    png.append(m_sharedChunks);
    appendChunk(png, "IDAT", imageData);
    appendChunk(png, "IEND", {});
    return png;
}

QImage AnimatedPNG::Composer::frame(int index)
{
    if (index < 0 || index >= m_picture->frameCount())
        return {};
    // After frame 4, m_next is 5: asking for 7 composes 5, 6 and 7, while asking for 4 again
    // starts over from 0.
    if (index < m_next || m_canvas.isNull()) {
        m_canvas = QImage(m_picture->size(), QImage::Format_ARGB32_Premultiplied);
        m_canvas.fill(Qt::transparent);
        m_next = 0;
        m_disposeOperation = disposeNone;
        m_saved = QImage();
    }
    while (m_next <= index)
        compose(m_next++);
    // The flag speaks of frame `index`, the last one composed. The returned image shares the
    // canvas's pixels until the next painting detaches them, so it doesn't change later.
    return m_lastDecoded ? m_canvas : QImage();
}

void AnimatedPNG::Composer::compose(int index)
{
    // What the frame before leaves behind it.
    if (m_disposeOperation == disposeBackground) {
        // Source mode overwrites; filling with transparent in the default mode would leave the old
        // pixels.
        QPainter painter(&m_canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_disposeRegion, Qt::transparent);
    } else if (m_disposeOperation == disposePrevious && !m_saved.isNull()) {
        QPainter painter(&m_canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(m_disposeRegion.topLeft(), m_saved);
    }
    const Frame& frame = m_picture->m_frames.at(std::size_t(index));
    // The first frame has nothing before it to go back to: its canvas is cleared.
    m_disposeOperation = index == 0 && frame.dispose == disposePrevious ? quint8(disposeBackground) : frame.dispose;
    m_disposeRegion = frame.region;
    // Saved after the previous frame's disposal and before this one is drawn, so it holds what
    // disposePrevious has to bring back.
    m_saved = m_disposeOperation == disposePrevious ? m_canvas.copy(frame.region) : QImage();

    const QImage image = QImage::fromData(m_picture->framePNG(index), "PNG");
    // The disposal fields are already set, so a frame that fails here still has its region
    // disposed of before the next.
    m_lastDecoded = !image.isNull() && image.size() == frame.region.size();
    if (!m_lastDecoded)
        return;
    QPainter painter(&m_canvas);
    painter.setCompositionMode(frame.blend == blendSource ? QPainter::CompositionMode_Source
                                                          : QPainter::CompositionMode_SourceOver);
    painter.drawImage(frame.region.topLeft(), image);
}

}  // namespace verrin
