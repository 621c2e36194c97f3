#include "tests/media/MediaTestSetup.h"

#include "tests/support/AsyncTest.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace verrin::test {

namespace {

constexpr int sampleRate = 8000;
// How long an encoder may run to make a test's media: twice a wait for an
// event, as encoding a video on a busy machine takes a while; only a guard
// against a hang.
constexpr int encoderTimeoutMs = int(2 * taskTimeout.count());

// Before the media backend is first used: it finds no audio device, so it
// plays on in real time into its silent sink.
const bool silentSink = [] {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    qputenv("PULSE_SERVER", "unix:/nonexistent/verrin-test");
    qputenv("GST_PLUGIN_FEATURE_RANK",
        "pulsesink:NONE,alsasink:NONE,pipewiresink:NONE,jackaudiosink:NONE,osssink:NONE,oss4sink:NONE,openalsink:NONE");
    return true;
}();

}  // namespace

// What the media backend's libraries keep until the process ends (the
// PulseAudio client of Qt's device list, GLib's and GStreamer's own
// allocations), which LeakSanitizer would report as leaks of the tests.
// A string GLib formats for a GStreamer plugin built without frame pointers
// (the Vulkan device provider that the device list starts) is reported with
// no frame above the C library's formatting.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:__vasprintf_internal\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libsrt-gnutls.so\n";
}

QByteArray toneWAV(double seconds)
{
    const quint32 samples = quint32(seconds * sampleRate);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * i / sampleRate)));
    return bytes;
}

QByteArray toneMP3(const QString& folder, double seconds)
{
    const QString wav = QDir(folder).filePath(u"tone-for-mp3.wav"_qs);
    const QString mp3 = QDir(folder).filePath(u"tone.mp3"_qs);
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly) || file.write(toneWAV(seconds)) < 0)
        return {};
    file.close();
    QProcess lame;
    lame.start(u"lame"_qs, {u"--quiet"_qs, wav, mp3});
    if (!lame.waitForFinished(encoderTimeoutMs) || lame.exitCode() != 0)
        return {};
    QFile encoded(mp3);
    return encoded.open(QIODevice::ReadOnly) ? encoded.readAll() : QByteArray();
}

Route rangedFile(QByteArray path, QByteArray body, QByteArray type)
{
    Route served = route(std::move(path), {});
    served.respond = [body = std::move(body), type = std::move(type)](const HttpRequest& request) {
        Answer answer;
        answer.headers = {{"Content-Type", type}, {"Accept-Ranges", "bytes"}};
        static const QRegularExpression range(u"^bytes=(\\d+)-(\\d*)$"_qs);
        const QRegularExpressionMatch match = range.match(QString::fromLatin1(request.header("Range").value_or("")));
        if (!match.hasMatch()) {
            answer.body = body;
            return answer;
        }
        const qsizetype first = match.captured(1).toLongLong();
        const qsizetype last = match.captured(2).isEmpty() ? body.size() - 1 : match.captured(2).toLongLong();
        if (first >= body.size()) {
            answer.status = 416;
            return answer;
        }
        answer.status = 206;
        answer.body = body.mid(first, last - first + 1);
        answer.headers.append({"Content-Range",
            QByteArray("bytes ") + QByteArray::number(first) + '-' + QByteArray::number(first + answer.body.size() - 1)
                + '/' + QByteArray::number(body.size())});
        return answer;
    };
    return served;
}

namespace {

// Whether ffmpeg ran with `arguments` (after its quiet options) and succeeded.
bool ranFFmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_qs, QStringList{u"-hide_banner"_qs, u"-loglevel"_qs, u"error"_qs, u"-y"_qs} + arguments);
    return ffmpeg.waitForFinished(encoderTimeoutMs) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A moving test picture of `size` for `seconds`, a red strip down its left
// quarter so that a test sees which way up it is shown, in H.264 with a
// silent AAC track: ffmpeg's arguments before the output's format.
QStringList testPicture(double seconds, QSize size)
{
    const QString picture = u"testsrc=size=%1x%2:rate=25:duration=%3,drawbox=x=0:y=0:w=iw/4:h=ih:color=red:t=fill"_qs
                                .arg(size.width())
                                .arg(size.height())
                                .arg(seconds);
    return {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, picture, u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anullsrc=r=8000:cl=mono"_qs,
        u"-shortest"_qs, u"-c:v"_qs, u"libx264"_qs, u"-preset"_qs, u"ultrafast"_qs, u"-pix_fmt"_qs, u"yuv420p"_qs,
        u"-c:a"_qs, u"aac"_qs};
}

}  // namespace

QByteArray testMP4(const QString& folder, double seconds, QSize size, int rotation)
{
    const QString made = QDir(folder).filePath(u"made-%1x%2.mp4"_qs.arg(size.width()).arg(size.height()));
    // Its index first, so that the backend can start before the whole file has come.
    if (!ranFFmpeg(testPicture(seconds, size) + QStringList{u"-movflags"_qs, u"+faststart"_qs, made}))
        return {};
    if (rotation == 0)
        return contentsOf(made);
    // The rotation goes into the track's display matrix as the stream is copied.
    const QString rotated =
        QDir(folder).filePath(u"made-%1x%2-turned-%3.mp4"_qs.arg(size.width()).arg(size.height()).arg(rotation));
    if (!ranFFmpeg({u"-i"_qs, made, u"-c"_qs, u"copy"_qs, u"-metadata:s:v:0"_qs, u"rotate=%1"_qs.arg(rotation),
            u"-movflags"_qs, u"+faststart"_qs, rotated}))
        return {};
    return contentsOf(rotated);
}

QList<Route> testHLS(const QString& folder, double seconds, QSize size)
{
    const QDir made(QDir(folder).filePath(u"hls-%1x%2"_qs.arg(size.width()).arg(size.height())));
    if (!made.mkpath(u"."_qs))
        return {};
    // Segments of a second, listed in a playlist that names them relative to it.
    if (!ranFFmpeg(testPicture(seconds, size) + QStringList{u"-f"_qs, u"hls"_qs, u"-hls_time"_qs, u"1"_qs,
            u"-hls_playlist_type"_qs, u"vod"_qs, made.filePath(u"clip.m3u8"_qs)}))
        return {};
    QList<Route> routes;
    for (const QString& name : made.entryList(QDir::Files)) {
        const bool playlist = name.endsWith(u".m3u8");
        routes.push_back(rangedFile("/hls/" + name.toUtf8(), contentsOf(made.filePath(name)),
            playlist ? "application/vnd.apple.mpegurl" : "video/mp2t"));
    }
    return routes;
}

bool videoPlaysPast(const VideoPlayer& player, double seconds)
{
    return waitUntil([&] { return player.isPlaying() && player.position() > seconds; });
}

bool videoStandsPaused(const VideoPlayer& player)
{
    return waitUntil([&] { return player.mediaPlayer().playbackState() == QMediaPlayer::PausedState; });
}

Episode episodeOf(const URL& audio, const URL& page, const QString& title)
{
    return Episode{audio, title, u"The Show"_qs, page};
}

}  // namespace verrin::test
