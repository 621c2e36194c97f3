#include "streaming/H264Encoder.h"

#include <QtEndian>

extern "C" {
#include <x264.h>
}

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace verrin {

namespace {

// Bytes of the length that x264 writes before each NAL unit when it is not
// asked for start codes.
constexpr int h264LengthBytes = 4;

// BT.601 at studio range, what decoders assume of a stream that says
// nothing of its colours, in 8-bit fixed point.
inline quint8 h264Luma(int r, int g, int b)
{
    return quint8((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
}

inline quint8 h264ChromaBlue(int r, int g, int b)
{
    return quint8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}

inline quint8 h264ChromaRed(int r, int g, int b)
{
    return quint8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// The conversion to the encoder's planes runs in this many bands of rows
// at once: on one thread it took a quarter of a 1600 × 1000 frame's
// encoding time (5 of 21 ms).
constexpr int conversionBands = 4;

// The rows `top` to `bottom` (both even) of BGRA bytes to 4:2:0 planes;
// each chroma sample from the average of its two by two pixels. Alpha is
// dropped: the frames are drawn over black.
void bgraToH264Planes(const QImage& frame, x264_image_t& planes, int top, int bottom)
{
    const int width = frame.width();
    for (int y = top; y < bottom; y += 2) {
        const uchar* top = frame.constScanLine(y);
        const uchar* bottom = frame.constScanLine(y + 1);
        uint8_t* lumaTop = planes.plane[0] + qsizetype(y) * planes.i_stride[0];
        uint8_t* lumaBottom = lumaTop + planes.i_stride[0];
        uint8_t* blue = planes.plane[1] + qsizetype(y / 2) * planes.i_stride[1];
        uint8_t* red = planes.plane[2] + qsizetype(y / 2) * planes.i_stride[2];
        for (int x = 0; x < width; x += 2) {
            const uchar* p = top + 4 * x;
            const uchar* q = bottom + 4 * x;
            lumaTop[x] = h264Luma(p[2], p[1], p[0]);
            lumaTop[x + 1] = h264Luma(p[6], p[5], p[4]);
            lumaBottom[x] = h264Luma(q[2], q[1], q[0]);
            lumaBottom[x + 1] = h264Luma(q[6], q[5], q[4]);
            const int r = (p[2] + p[6] + q[2] + q[6] + 2) >> 2;
            const int g = (p[1] + p[5] + q[1] + q[5] + 2) >> 2;
            const int b = (p[0] + p[4] + q[0] + q[4] + 2) >> 2;
            blue[x / 2] = h264ChromaBlue(r, g, b);
            red[x / 2] = h264ChromaRed(r, g, b);
        }
    }
}

// The whole frame, each band but the first on a thread of its own.
void bgraToH264PlanesInBands(const QImage& frame, x264_image_t& planes)
{
    const int height = frame.height();
    const int bandRows = (height / 2 + conversionBands - 1) / conversionBands * 2;
    std::vector<std::jthread> bands;
    for (int top = bandRows; top < height; top += bandRows)
        bands.emplace_back([&frame, &planes, top, bottom = std::min(top + bandRows, height)] {
            bgraToH264Planes(frame, planes, top, bottom);
        });
    bgraToH264Planes(frame, planes, 0, std::min(bandRows, height));
}

QByteArrayView withoutLength(const x264_nal_t& nal)
{
    return QByteArrayView(nal.p_payload + h264LengthBytes, nal.i_payload - h264LengthBytes);
}

}  // namespace

struct H264Encoder::Session {
    x264_t* encoder = nullptr;
    x264_picture_t picture{};
    QByteArray avcC;

    ~Session()
    {
        if (encoder)
            x264_encoder_close(encoder);
        x264_picture_clean(&picture);
    }
};

H264Encoder::H264Encoder(int bitrate, Preset preset) : m_bitrate(bitrate), m_preset(preset) { }

H264Encoder::~H264Encoder() = default;

bool H264Encoder::configure(QSize size)
{
    m_session.reset();
    m_lastKeyFrameAt.reset();
    x264_param_t param;
    if (x264_param_default_preset(&param, m_preset == Preset::ultrafast ? "ultrafast" : "superfast", "zerolatency") < 0)
        return false;
    param.i_width = size.width();
    param.i_height = size.height();
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = frameRate;
    param.i_fps_den = 1;
    param.i_timebase_num = 1;
    param.i_timebase_den = frameRate;
    // Frames come only when the window changes, so the interval between key
    // frames is kept in time by encode, not in frames here.
    param.i_keyint_max = X264_KEYINT_MAX_INFINITE;
    param.i_bframe = 0;
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = m_bitrate / 1000;
    param.rc.i_vbv_max_bitrate = m_bitrate / 1000;
    // Half a second of stream: a change of the whole window is spread over
    // a few frames rather than held back.
    param.rc.i_vbv_buffer_size = m_bitrate / 2000;
    // Length-prefixed NAL units as avcC declares, with the parameter sets
    // in the record only.
    param.b_annexb = 0;
    param.b_repeat_headers = 0;
    param.i_log_level = X264_LOG_NONE;
    if (x264_param_apply_profile(&param, "high") < 0)
        return false;

    auto session = std::make_unique<Session>();
    if (x264_picture_alloc(&session->picture, X264_CSP_I420, size.width(), size.height()) < 0)
        return false;
    session->encoder = x264_encoder_open(&param);
    if (!session->encoder)
        return false;
    x264_nal_t* headers = nullptr;
    int count = 0;
    if (x264_encoder_headers(session->encoder, &headers, &count) < 0)
        return false;
    QByteArrayView sps, pps;
    for (int i = 0; i < count; ++i) {
        if (headers[i].i_type == NAL_SPS)
            sps = withoutLength(headers[i]);
        else if (headers[i].i_type == NAL_PPS)
            pps = withoutLength(headers[i]);
    }
    if (sps.size() < 4 || pps.isEmpty())
        return false;
    session->avcC = avcDecoderConfiguration(sps, pps);
    m_session = std::move(session);
    m_size = size;
    return true;
}

std::optional<H264Encoder::Output> H264Encoder::encode(const QImage& frame, qint64 frameNumber, bool keyFrameWanted)
{
    if (frame.isNull() || frame.width() % 2 || frame.height() % 2 || frame.depth() != 32)
        return std::nullopt;
    if ((!m_session || m_size != frame.size()) && !configure(frame.size()))
        return std::nullopt;
    x264_picture_t& picture = m_session->picture;
    bgraToH264PlanesInBands(frame, picture.img);
    picture.i_pts = frameNumber;
    const auto now = std::chrono::steady_clock::now();
    const bool keyFrameDue = !m_lastKeyFrameAt || now - *m_lastKeyFrameAt >= std::chrono::seconds(keyFrameIntervalSeconds);
    picture.i_type = keyFrameWanted || keyFrameDue ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t out;
    const int bytes = x264_encoder_encode(m_session->encoder, &nals, &count, &picture, &out);
    if (bytes <= 0)
        return std::nullopt;
    Output output;
    // The units lie one after another in one buffer.
    output.data = QByteArray(reinterpret_cast<const char*>(nals[0].p_payload), bytes);
    output.isKeyframe = out.b_keyframe != 0;
    if (output.isKeyframe) {
        output.avcC = m_session->avcC;
        m_lastKeyFrameAt = now;
    }
    output.width = frame.width();
    output.height = frame.height();
    return output;
}

QByteArray avcDecoderConfiguration(QByteArrayView sps, QByteArrayView pps)
{
    const auto appendUnit = [](QByteArray& record, QByteArrayView unit) {
        char length[2];
        qToBigEndian(quint16(unit.size()), length);
        record.append(length, 2);
        record.append(unit);
    };
    QByteArray record;
    // Version 1, then profile, compatibility and level from the SPS.
    record.append(char(1));
    record.append(sps.sliced(1, 3));
    // 4-byte lengths; one SPS.
    record.append(char(0xFC | (h264LengthBytes - 1)));
    record.append(char(0xE1));
    appendUnit(record, sps);
    record.append(char(1));
    appendUnit(record, pps);
    const quint8 profile = quint8(sps[1]);
    if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
        // 4:2:0, 8 bits for luma and chroma, no SPS extensions.
        record.append(char(0xFD));
        record.append(char(0xF8));
        record.append(char(0xF8));
        record.append(char(0));
    }
    return record;
}

}  // namespace verrin
