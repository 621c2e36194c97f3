// verrin-svg FILE --tree: reads an SVG picture and prints its element tree
// with every element's computed style (the form of docs/svg-tree.md), or
// says on standard error why the picture cannot be read.
// verrin-svg FILE --png OUT [--width W] [--time T]: draws the picture into a
// PNG file, W pixels wide (its own width when not given), as its animations
// show it T seconds into its timeline (0 when not given).
// verrin-svg FILE --tree [--time T]: the tree of the frame at T seconds.

#include "svg/SVGError.h"
#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"
#include "svg/XMLReader.h"

#include "tools/ToolIO.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace verrin;
using tools::print;

namespace {

// Widths asked for on the command line; the drawing caps its pixels anyway.
constexpr int maxWidth = 16384;

int usage()
{
    std::fprintf(stderr, "usage: verrin-svg FILE --tree [--time T]\n       verrin-svg FILE --png OUT [--width W] [--time T]\n");
    return 2;
}

struct Options {
    bool tree = false;
    QString out;  // PNG file, for --png
    std::optional<int> width;
    double time = 0;
};

// The options after FILE, or none when they are not understood.
std::optional<Options> readOptions(int argc, char** argv)
{
    Options options;
    int i = 2;
    if (i < argc && std::strcmp(argv[i], "--tree") == 0) {
        options.tree = true;
        ++i;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--png") == 0) {
        options.out = QString::fromLocal8Bit(argv[i + 1]);
        i += 2;
    } else {
        return std::nullopt;
    }
    for (; i + 1 < argc; i += 2) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--width") == 0 && !options.tree && !options.width) {
            const long asked = std::strtol(argv[i + 1], &end, 10);
            if (*end != '\0' || asked < 1 || asked > maxWidth)
                return std::nullopt;
            options.width = int(asked);
        } else if (std::strcmp(argv[i], "--time") == 0) {
            options.time = std::strtod(argv[i + 1], &end);
            if (*end != '\0' || end == argv[i + 1] || !std::isfinite(options.time))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (i != argc)
        return std::nullopt;
    return options;
}

int drawPNG(const QString& path, const SVGImage& image, const QString& out, std::optional<int> width)
{
    const double scale = width && image.size().width() > 0 ? *width / image.size().width() : 1;
    const std::optional<QImage> drawn = image.render(scale);
    if (!drawn) {
        print(stderr, QStringLiteral("verrin-svg: %1: the picture is too large to draw\n").arg(path));
        return 1;
    }
    if (!drawn->save(out, "PNG")) {
        print(stderr, QStringLiteral("verrin-svg: cannot write %1\n").arg(out));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = argc >= 3 ? readOptions(argc, argv) : std::nullopt;
    if (!options)
        return usage();
    // Fonts the picture embeds need the GUI's font database, not a screen.
    tools::drawWithoutScreen();
    QGuiApplication application(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    // One byte more than the reader accepts, so an over-large file is refused
    // as such rather than read cut short.
    const std::optional<QByteArray> bytes = tools::readFile("verrin-svg", path, svg::XMLReader::maxDocumentBytes + 1);
    if (!bytes)
        return 1;
    try {
        const SVGImage image = SVGImage::read(*bytes, SVGImage::EmbeddedFonts::allowed).frame(options->time);
        if (!options->tree)
            return drawPNG(path, image, options->out, options->width);
        print(stdout, svg::treeText(image));
    } catch (const svg::SVGError& error) {
        print(stderr, QStringLiteral("verrin-svg: %1: %2\n").arg(path, error.localizedDescription()));
        return 1;
    }
    return 0;
}
