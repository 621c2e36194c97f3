// Filter effects: each primitive over a 1000 × 1000 region and two chains
// as pages use them (a drop shadow; a blur merged under its source), our
// median per drawing beside rsvg-convert drawing the same files in the same
// run. rsvg-convert writes PNG files one per process, so its time per file
// is taken as the process's time less that of the same picture without its
// filter (start-up, parsing and the PNG are in both); ours likewise. Also a
// blur of deviation 50 over 2000 × 2000 (target 60 ms).

#include "svg/SVGImage.h"

#include "bench/Percentiles.h"
#include "bench/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

using namespace verrin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int drawsPerFile = 3;
constexpr double giveUpSeconds = 60;
const std::string rsvgConvert = "/usr/bin/rsvg-convert";

struct Fixture {
    const char* name;
    int side;
    const char* primitives;
};

// The filtered content: a red square with a blue circle on it.
const Fixture fixtures[] = {
    {"blur", 1000, "<feGaussianBlur stdDeviation='10'/>"},
    {"offset", 1000, "<feOffset dx='25' dy='-15'/>"},
    {"flood", 1000, "<feFlood flood-color='teal' flood-opacity='0.7'/>"},
    {"merge", 1000, "<feOffset dx='30' result='o'/><feMerge><feMergeNode in='o'/><feMergeNode in='SourceGraphic'/></feMerge>"},
    {"blend", 1000, "<feFlood flood-color='orange' result='f'/><feBlend in='SourceGraphic' in2='f' mode='multiply'/>"},
    {"composite", 1000, "<feFlood flood-color='orange' result='f'/><feComposite in='SourceGraphic' in2='f' operator='arithmetic' k1='0.5' k2='0.5' k3='0.5'/>"},
    {"color_matrix", 1000, "<feColorMatrix type='hueRotate' values='120'/>"},
    {"component_transfer", 1000, "<feComponentTransfer><feFuncR type='gamma' exponent='2'/><feFuncG type='table' tableValues='0 1 0.5'/></feComponentTransfer>"},
    {"morphology", 1000, "<feMorphology operator='dilate' radius='8'/>"},
    {"displacement", 1000, "<feTurbulence baseFrequency='0.02' result='t'/><feDisplacementMap in='SourceGraphic' in2='t' scale='30' xChannelSelector='R' yChannelSelector='G'/>"},
    {"drop_shadow_primitive", 1000, "<feDropShadow stdDeviation='8' dx='12' dy='12'/>"},
    {"convolve", 1000, "<feConvolveMatrix order='3' kernelMatrix='0 -1 0 -1 5 -1 0 -1 0'/>"},
    {"turbulence", 1000, "<feTurbulence baseFrequency='0.01' numOctaves='4' seed='2'/>"},
    {"diffuse_lighting", 1000, "<feDiffuseLighting surfaceScale='4'><feDistantLight azimuth='45' elevation='40'/></feDiffuseLighting>"},
    {"specular_lighting", 1000, "<feSpecularLighting surfaceScale='4' specularExponent='12'><fePointLight x='300' y='300' z='200'/></feSpecularLighting>"},
    {"chain_drop_shadow", 1000, "<feGaussianBlur in='SourceAlpha' stdDeviation='6'/><feOffset dx='8' dy='8' result='s'/><feFlood flood-color='black' flood-opacity='0.5'/><feComposite in2='s' operator='in' result='c'/><feMerge><feMergeNode in='c'/><feMergeNode in='SourceGraphic'/></feMerge>"},
    {"chain_blur_merge", 1000, "<feGaussianBlur stdDeviation='12' result='b'/><feMerge><feMergeNode in='b'/><feMergeNode in='SourceGraphic'/></feMerge>"},
    {"blur_50_on_2000", 2000, "<feGaussianBlur stdDeviation='50'/>"},
};

QString pictureOf(int side, const char* primitives)
{
    const QString filter = primitives
        ? QStringLiteral("<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='%1' height='%1'>%2</filter>")
              .arg(side)
              .arg(QLatin1String(primitives))
        : QString();
    const QString use = primitives ? QStringLiteral(" filter='url(#f)'") : QString();
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'>%2<g%3>"
                          "<rect x='%4' y='%4' width='%5' height='%5' fill='#d02020'/>"
                          "<circle cx='%6' cy='%6' r='%4' fill='#2040e0'/></g></svg>")
        .arg(side)
        .arg(filter, use)
        .arg(side / 5)
        .arg(side * 3 / 5)
        .arg(side / 2);
}

struct Written {
    QTemporaryDir folder;
    std::map<std::string, QString> paths;
    std::map<std::string, QByteArray> bytes;

    Written()
    {
        const auto add = [&](const std::string& name, const QString& svg) {
            const QString path = folder.filePath(QString::fromStdString(name) + u".svg"_qs);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(svg.toUtf8());
            paths[name] = path;
            bytes[name] = svg.toUtf8();
        };
        for (const Fixture& fixture : fixtures)
            add(fixture.name, pictureOf(fixture.side, fixture.primitives));
        add("plain_1000", pictureOf(1000, nullptr));
        add("plain_2000", pictureOf(2000, nullptr));
    }
};

Written& written()
{
    static Written files;
    return files;
}

double drawOnce(const QByteArray& bytes)
{
    const Clock::time_point start = Clock::now();
    const auto image = SVGImage::load(bytes, SVGImage::EmbeddedFonts::ignored);
    if (image)
        benchmark::DoNotOptimize(image->render(1));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double oursMedian(const std::string& name)
{
    std::vector<double> times;
    for (int i = 0; i < drawsPerFile; ++i)
        times.push_back(drawOnce(written().bytes.at(name)));
    return bench::median(times);
}

double rsvgMedian(const std::string& name)
{
    std::vector<double> times;
    for (int i = 0; i < drawsPerFile; ++i)
        times.push_back(
            bench::runTool(rsvgConvert, {written().paths.at(name).toStdString()}, giveUpSeconds).seconds
            * 1000);
    return bench::median(times);
}

void BM_FilterBesideRsvgConvert(benchmark::State& state, const Fixture& fixture)
{
    const std::string plain = fixture.side == 2000 ? "plain_2000" : "plain_1000";
    double ours = 0, oursPlain = 0, theirs = 0, theirsPlain = 0;
    for (auto _ : state) {
        ours = oursMedian(fixture.name);
        oursPlain = oursMedian(plain);
        theirs = rsvgMedian(fixture.name);
        theirsPlain = rsvgMedian(plain);
    }
    const double oursFilter = std::max(ours - oursPlain, 0.01);
    const double theirsFilter = std::max(theirs - theirsPlain, 0.01);
    state.counters["ours_ms"] = ours;
    state.counters["ours_filter_ms"] = oursFilter;
    state.counters["rsvg_ms"] = theirs;
    state.counters["rsvg_filter_ms"] = theirsFilter;
    state.counters["filter_ours_over_rsvg"] = oursFilter / theirsFilter;
}

const bool registered = [] {
    for (const Fixture& fixture : fixtures)
        benchmark::RegisterBenchmark(("BM_FilterBesideRsvgConvert/" + std::string(fixture.name)).c_str(),
                                     BM_FilterBesideRsvgConvert, fixture)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

}  // namespace
