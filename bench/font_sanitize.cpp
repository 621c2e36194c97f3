// Sanitizing an embedded font: read under the registry's budget and written
// again as TrueType, for a 1 MiB CJK font (CID-keyed CFF, a subset of Noto
// Sans CJK made by the font tests' fixture script) and a 100 KB Latin font
// (Cantarell, CFF). Targets: 30 ms and 3 ms. The anchor, timed in the same
// run, is FreeType loading every glyph outline of the same font unscaled;
// `ratio` is our time over FreeType's.

#include "fonts/EmbeddedFonts.h"
#include "fonts/FontFile.h"
#include "fonts/FontWriter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace verrin;

namespace {

constexpr int cjkCharacters = 5000;  // about 1 MiB of CFF

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

const QByteArray& cjkFont()
{
    static const QByteArray font = [] {
        QTemporaryDir folder;
        QProcess script;
        script.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VERRIN_FONT_FIXTURES_SCRIPT), folder.path(),
                                                            QString::number(cjkCharacters)});
        script.waitForFinished(300000);
        return readAll(folder.filePath(QStringLiteral("noto-sans-cjk.otf")));
    }();
    return font;
}

const QByteArray& latinFont()
{
    static const QByteArray font = readAll(QStringLiteral("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"));
    return font;
}

double sanitize(const QByteArray& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    FontBudget budget{0, EmbeddedFonts::fontBudget};
    const FontFile font = FontFile::read(bytes, budget);
    benchmark::DoNotOptimize(FontWriter::write(font, QStringLiteral("DEROvavOrav-1")));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double freeTypeOutlines(const QByteArray& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.constData()), FT_Long(bytes.size()), 0, &face);
    for (FT_Long g = 0; g < face->num_glyphs; ++g)
        FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(benchmark::State& state, const QByteArray& font, double targetMs)
{
    std::vector<double> ours, anchor;
    for (auto _ : state) {
        ours.push_back(sanitize(font));
        state.PauseTiming();
        anchor.push_back(freeTypeOutlines(font));
        state.ResumeTiming();
    }
    const double oursMs = median(ours), anchorMs = median(anchor);
    state.counters["KiB"] = double(font.size()) / 1024;
    state.counters["median_ms"] = oursMs;
    state.counters["target_ms"] = targetMs;
    state.counters["freetype_ms"] = anchorMs;
    state.counters["ratio"] = oursMs / anchorMs;
}

void cjk1MiB(benchmark::State& state)
{
    measure(state, cjkFont(), 30);
}

void latin100KB(benchmark::State& state)
{
    measure(state, latinFont(), 3);
}

}  // namespace

BENCHMARK(cjk1MiB)->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(latin100KB)->Unit(benchmark::kMillisecond)->Iterations(101);
