#include "tests/streaming/PCMVideo.h"

#include <QtEndian>

namespace verrin::test {

namespace {

// The stream's parameters: Baseline profile, level 3.0, frame numbers of 4 bits.
constexpr quint8 profileBaseline = 66;
constexpr quint8 constraintFlags = 0xC0;
constexpr quint8 level = 30;
constexpr int frameNumberBits = 4;
// Macroblock types of intra macroblocks stored as samples, in I and P slices.
constexpr int intraPCMInISlice = 25;
constexpr int intraPCMInPSlice = 30;

// Writes bits most significant first, with the exponential-Golomb codes of H.264.
class BitWriter {
public:
    void bit(bool value)
    {
        m_current = quint8((m_current << 1) | (value ? 1 : 0));
        if (++m_count == 8)
            flush();
    }
    void bits(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void unsignedCode(quint32 value)
    {
        const quint32 coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        bits(0, length);
        bits(coded, length + 1);
    }
    void signedCode(qint32 value)
    {
        unsignedCode(value <= 0 ? quint32(-2 * value) : quint32(2 * value - 1));
    }
    bool aligned() const { return m_count == 0; }
    void alignWithZeros()
    {
        while (!aligned())
            bit(false);
    }
    void byte(quint8 value) { bits(value, 8); }
    // The stop bit and the zeros that end every NAL unit's payload.
    QByteArray finished()
    {
        bit(true);
        alignWithZeros();
        return m_bytes;
    }

private:
    void flush()
    {
        m_bytes.append(char(m_current));
        m_current = 0;
        m_count = 0;
    }

    QByteArray m_bytes;
    quint8 m_current = 0;
    int m_count = 0;
};

// A NAL unit: its header byte, then the payload with emulation prevention
// bytes, so that no start code appears inside it.
QByteArray nalUnit(quint8 header, const QByteArray& payload)
{
    QByteArray unit(1, char(header));
    int zeros = 0;
    for (const char c : payload) {
        const quint8 value = quint8(c);
        if (zeros >= 2 && value <= 3) {
            unit.append('\x03');
            zeros = 0;
        }
        unit.append(c);
        zeros = value == 0 ? zeros + 1 : 0;
    }
    return unit;
}

QByteArray lengthPrefixed(const QByteArray& unit)
{
    char length[4];
    qToBigEndian(quint32(unit.size()), length);
    return QByteArray(length, 4) + unit;
}

QByteArray sequenceParameters(QSize size)
{
    BitWriter out;
    out.byte(profileBaseline);
    out.byte(constraintFlags);
    out.byte(level);
    out.unsignedCode(0);                     // seq_parameter_set_id
    out.unsignedCode(frameNumberBits - 4);   // log2_max_frame_num_minus4
    out.unsignedCode(2);                     // pic_order_cnt_type: output order is decoding order
    out.unsignedCode(1);                     // max_num_ref_frames
    out.bit(false);                          // gaps_in_frame_num_value_allowed_flag
    out.unsignedCode(quint32(size.width() / 16 - 1));
    out.unsignedCode(quint32(size.height() / 16 - 1));
    out.bit(true);                           // frame_mbs_only_flag
    out.bit(true);                           // direct_8x8_inference_flag
    out.bit(false);                          // frame_cropping_flag
    out.bit(false);                          // vui_parameters_present_flag
    return nalUnit(0x67, out.finished());
}

QByteArray pictureParameters()
{
    BitWriter out;
    out.unsignedCode(0);   // pic_parameter_set_id
    out.unsignedCode(0);   // seq_parameter_set_id
    out.bit(false);        // entropy_coding_mode_flag: CAVLC
    out.bit(false);        // bottom_field_pic_order_in_frame_present_flag
    out.unsignedCode(0);   // num_slice_groups_minus1
    out.unsignedCode(0);   // num_ref_idx_l0_default_active_minus1
    out.unsignedCode(0);   // num_ref_idx_l1_default_active_minus1
    out.bit(false);        // weighted_pred_flag
    out.bits(0, 2);        // weighted_bipred_idc
    out.signedCode(0);     // pic_init_qp_minus26
    out.signedCode(0);     // pic_init_qs_minus26
    out.signedCode(0);     // chroma_qp_index_offset
    out.bit(false);        // deblocking_filter_control_present_flag
    out.bit(false);        // constrained_intra_pred_flag
    out.bit(false);        // redundant_pic_cnt_present_flag
    return nalUnit(0x68, out.finished());
}

// BT.601 studio-range samples of a colour; a sample of 0 is avoided, as
// early decoders refuse it in PCM macroblocks.
struct Samples {
    quint8 y, cb, cr;
};
Samples samplesOf(QColor colour)
{
    const double r = colour.red(), g = colour.green(), b = colour.blue();
    const auto sample = [](double value) { return quint8(qBound(1.0, value + 0.5, 254.0)); };
    return {sample(16 + 0.257 * r + 0.504 * g + 0.098 * b), sample(128 - 0.148 * r - 0.291 * g + 0.439 * b),
        sample(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

}  // namespace

PCMVideo::PCMVideo(QSize size)
    : m_size(size)
{
    const QByteArray sps = sequenceParameters(size);
    const QByteArray pps = pictureParameters();
    char length[2];
    m_avcC.append(char(1));
    m_avcC.append(sps.sliced(1, 3));
    m_avcC.append(char(0xFF));   // 4-byte NAL unit lengths
    m_avcC.append(char(0xE1));   // one sequence parameter set
    qToBigEndian(quint16(sps.size()), length);
    m_avcC.append(length, 2).append(sps);
    m_avcC.append(char(1));      // one picture parameter set
    qToBigEndian(quint16(pps.size()), length);
    m_avcC.append(length, 2).append(pps);
}

QByteArray PCMVideo::keyFrame(QColor colour)
{
    m_frameNumber = 0;
    return lengthPrefixed(slice(colour, true));
}

QByteArray PCMVideo::deltaFrame(QColor colour)
{
    m_frameNumber = (m_frameNumber + 1) % (1 << frameNumberBits);
    return lengthPrefixed(slice(colour, false));
}

QByteArray PCMVideo::slice(QColor colour, bool key)
{
    BitWriter out;
    out.unsignedCode(0);                       // first_mb_in_slice
    out.unsignedCode(key ? 7 : 5);             // slice_type: I or P, for the whole picture
    out.unsignedCode(0);                       // pic_parameter_set_id
    out.bits(quint32(m_frameNumber), frameNumberBits);
    if (key) {
        out.unsignedCode(quint32(m_idrNumber++ % 2));   // idr_pic_id differs between neighbouring key frames
        out.bit(false);                        // no_output_of_prior_pics_flag
        out.bit(false);                        // long_term_reference_flag
    } else {
        out.bit(false);                        // num_ref_idx_active_override_flag
        out.bit(false);                        // ref_pic_list_modification_flag_l0
        out.bit(false);                        // adaptive_ref_pic_marking_mode_flag
    }
    out.signedCode(0);                         // slice_qp_delta
    const Samples samples = samplesOf(colour);
    const int macroblocks = (m_size.width() / 16) * (m_size.height() / 16);
    for (int i = 0; i < macroblocks; ++i) {
        if (!key)
            out.unsignedCode(0);               // mb_skip_run
        out.unsignedCode(key ? intraPCMInISlice : intraPCMInPSlice);
        out.alignWithZeros();
        for (int s = 0; s < 256; ++s)
            out.byte(samples.y);
        for (int s = 0; s < 64; ++s)
            out.byte(samples.cb);
        for (int s = 0; s < 64; ++s)
            out.byte(samples.cr);
    }
    return nalUnit(key ? 0x65 : 0x41, out.finished());
}

}  // namespace verrin::test
