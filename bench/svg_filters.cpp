// Filter effects: each primitive over a 1000 × 1000 region and two chains
// as pages use them (a drop shadow; a blur merged under its source), our
// median per drawing beside rsvg-convert drawing the same files in the same
// run. rsvg-convert writes PNG files one per process, so its time per file
// is taken as the process's time less that of the same picture without its
// filter (start-up, parsing and the PNG are in both); ours likewise. Also a
// blur of deviation 50 over 2000 × 2000 (target 60 ms), and hostile chains
// of one primitive stopped by the drawing budget (target: within 2 s).

#include "svg/Renderer.h"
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
// Passed to bench::runTool with each rsvg-convert call, whose times come back in seconds, unlike
// the milliseconds used for our own draws.
constexpr double giveUpSeconds = 60;
const std::string rsvgConvert = "/usr/bin/rsvg-convert";

// `name` is both the end of the benchmark's name and the key into Written's maps, so two fixtures
// must not share one. `side` must be 1000 or 2000, because the unfiltered picture subtracted from
// each result exists only in those two sizes.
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

// With null `primitives` both the filter element and the attribute naming it drop out, leaving the
// same shapes unfiltered; that is the picture whose time is subtracted. For side 1000 the square
// starts at 200,200 and is 600 wide, and the circle is centred at 500,500 with radius 200.
QString pictureOf(int side, const char* primitives)
{
    // The region is given in user space so that the filter covers the whole canvas. The default
    // region is the content's bounding box plus a tenth on each side, which for side 1000 would be
    // only 720 wide.
    const QString filter = primitives
        ? QStringLiteral("<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='%1' height='%1'>%2</filter>")
              .arg(side)
              .arg(QLatin1String(primitives))
        : QString();
    const QString use = primitives ? QStringLiteral(" filter='url(#f)'") : QString();
    // Each arg call fills the lowest-numbered marker still left, so the calls must stay in this
    // order. The later calls also scan the filter text already inserted, so a primitive must not
    // contain a percent sign followed by a digit.
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'>%2<g%3>"
                          "<rect x='%4' y='%4' width='%5' height='%5' fill='#d02020'/>"
                          "<circle cx='%6' cy='%6' r='%4' fill='#2040e0'/></g></svg>")
        .arg(side)
        .arg(filter, use)
        .arg(side / 5)
        .arg(side * 3 / 5)
        .arg(side / 2);
}

// Holds every picture twice, from the same UTF-8 text: as a file for rsvg-convert and as bytes for
// our own reader. QTemporaryDir deletes the folder when it is destroyed, so the paths are good
// only as long as this object lives.
struct Written {
    QTemporaryDir folder;
    std::map<std::string, QString> paths;
    std::map<std::string, QByteArray> bytes;

    Written()
    {
        const auto add = [&](const std::string& name, const QString& svg) {
            const QString path = folder.filePath(QString::fromStdString(name) + u".svg"_qs);
            QFile file(path);
            // The file is closed, and so flushed to disk, when `file` leaves this lambda, well
            // before a tool is started on it.
            if (file.open(QIODevice::WriteOnly))
                file.write(svg.toUtf8());
            paths[name] = path;
            bytes[name] = svg.toUtf8();
        };
        for (const Fixture& fixture : fixtures)
            add(fixture.name, pictureOf(fixture.side, fixture.primitives));
        // BM_FilterBesideRsvgConvert looks these two up by name, so the strings must match there.
        add("plain_1000", pictureOf(1000, nullptr));
        add("plain_2000", pictureOf(2000, nullptr));
    }
};

Written& written()
{
    // Built on the first call, which comes from a running benchmark and not from registration. In
    // oursMedian that call is made while the argument is evaluated, so writing the files falls
    // before drawOnce starts its clock.
    static Written files;
    return files;
}

// Times reading and drawing together, in milliseconds, because an rsvg-convert process also parses
// its file each time. The parsing share goes when the plain picture's time is subtracted.
double drawOnce(const QByteArray& bytes)
{
    const Clock::time_point start = Clock::now();
    const auto image = SVGImage::load(bytes, SVGImage::EmbeddedFonts::ignored);
    if (image)
        benchmark::DoNotOptimize(image->render(1));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `at` throws for a name that Written did not add, rather than timing an empty picture.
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
    // Each pass starts a new process, so start-up is in each sample, and seconds become
    // milliseconds to match drawOnce.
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
    // All four medians are taken in the same pass so that they share the machine's state. A
    // further pass would overwrite them, which is why the benchmark is registered with one
    // iteration.
    for (auto _ : state) {
        ours = oursMedian(fixture.name);
        oursPlain = oursMedian(plain);
        theirs = rsvgMedian(fixture.name);
        theirsPlain = rsvgMedian(plain);
    }
    // Noise can make a cheap filter's picture as fast as the plain one, so the difference is held
    // at 0.01 ms or more; this also keeps the divisor below from being zero. For example, 30 ms
    // against 12 ms plain gives 18, rsvg's 80 against 50 gives 30, and the ratio is 0.6.
    const double oursFilter = std::max(ours - oursPlain, 0.01);
    const double theirsFilter = std::max(theirs - theirsPlain, 0.01);
    state.counters["ours_ms"] = ours;
    state.counters["ours_filter_ms"] = oursFilter;
    state.counters["rsvg_ms"] = theirs;
    state.counters["rsvg_filter_ms"] = theirsFilter;
    state.counters["filter_ours_over_rsvg"] = oursFilter / theirsFilter;
}

// Hostile chains: 64 of one primitive over the largest filter canvas,
// drawn until the drawing budget stops them (target: within 2 s each). The
// time per work unit of each chain is given beside the blur chain's,
// measured in the same run: a primitive charged less than it costs shows a
// ratio well above 1.
constexpr int chainLength = 64;
constexpr double chainTargetSeconds = 2;

// The blur must stay first: BM_HostileChainStopsWithinItsBudget takes entry 0 as its reference.
const std::pair<const char*, const char*> hostileChains[] = {
    {"blur", "<feGaussianBlur stdDeviation='20'/>"},
    {"morphology", "<feMorphology operator='dilate' radius='20'/>"},
    {"convolve", "<feConvolveMatrix order='5' kernelMatrix='0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0'/>"},
    {"lighting", "<feDiffuseLighting surfaceScale='4'><fePointLight x='300' y='300' z='200'/></feDiffuseLighting>"},
    {"turbulence", "<feTurbulence baseFrequency='0.05' numOctaves='10'/>"},
    {"turbulence_one_octave", "<feTurbulence baseFrequency='0.05' numOctaves='1'/>"},
};

struct ChainRun {
    double seconds = 0;
    qint64 units = 0;
};

// A primitive without an `in` attribute takes the result before it, so repeating the text makes a
// true chain in which the blur, for one, works on the output of the previous blur.
ChainRun drawChain(const char* primitive)
{
    QString chain;
    for (int i = 0; i < chainLength; ++i)
        chain += QLatin1String(primitive);
    const QByteArray bytes = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='1024' height='1024'>"
                                            "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='1024' "
                                            "height='1024'>%1</filter><rect width='1024' height='1024' fill='teal' "
                                            "filter='url(#f)'/></svg>")
                                 .arg(chain)
                                 .toUtf8();
    const SVGImage image = SVGImage::read(bytes, SVGImage::EmbeddedFonts::ignored);
    QImage target(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Filling it makes it transparent and also touches its
    // memory before the clock starts.
    target.fill(0);
    svg::Drawing drawing;
    const Clock::time_point start = Clock::now();
    // Drawn through drawPicture rather than render, so that the budget inside `drawing` can be
    // read afterwards. The Drawing is new for each call, so one chain's spending is not carried
    // into the next.
    svg::drawPicture(image, target, QTransform(), drawing, nullptr);
    return {std::chrono::duration<double>(Clock::now() - start).count(), drawing.budget.spent()};
}

void BM_HostileChainStopsWithinItsBudget(benchmark::State& state, const char* primitive)
{
    ChainRun run, blur;
    for (auto _ : state) {
        run = drawChain(primitive);
        // The reference is drawn again beside each chain instead of being kept from an earlier
        // benchmark, so both see similar machine conditions. The blur's own entry draws it twice
        // and should show a ratio near 1.
        blur = drawChain(hostileChains[0].second);
    }
    // A run that spent no units is divided by 1 instead of 0. As an example, 1.5 s over
    // 500,000,000 units is 3 ns per unit; beside a blur at 2 ns, the ratio is 1.5.
    const double nanosecondsPerUnit = run.seconds * 1e9 / double(std::max<qint64>(run.units, 1));
    const double blurPerUnit = blur.seconds * 1e9 / double(std::max<qint64>(blur.units, 1));
    state.counters["seconds"] = run.seconds;
    state.counters["seconds_to_target"] = run.seconds / chainTargetSeconds;
    state.counters["ns_per_unit"] = nanosecondsPerUnit;
    state.counters["unit_cost_to_blur"] = nanosecondsPerUnit / blurPerUnit;
}

// Registers during static initialisation, before main runs, because the names come from the
// tables. Both bodies do their own repeating, hence the single iteration.
const bool registered = [] {
    for (const auto& [name, primitive] : hostileChains)
        benchmark::RegisterBenchmark(("BM_HostileChainStopsWithinItsBudget/" + std::string(name)).c_str(),
                                     BM_HostileChainStopsWithinItsBudget, primitive)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    for (const Fixture& fixture : fixtures)
        benchmark::RegisterBenchmark(("BM_FilterBesideRsvgConvert/" + std::string(fixture.name)).c_str(),
                                     BM_FilterBesideRsvgConvert, fixture)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

}  // namespace
