// verrin-svg FILE --tree: reads an SVG picture and prints its element tree
// with every element's computed style (the form of docs/svg-tree.md), or
// says on standard error why the picture cannot be read.
// verrin-svg FILE --png OUT [--width W]: draws the picture into a PNG file,
// W pixels wide (its own width when not given).

#include "svg/SVGError.h"
#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"
#include "svg/XMLReader.h"

#include "tools/ToolIO.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

using namespace verrin;
using tools::print;

namespace {

// Widths asked for on the command line; the drawing caps its pixels anyway.
constexpr int maxWidth = 16384;

int usage()
{
    std::fprintf(stderr, "usage: verrin-svg FILE --tree\n       verrin-svg FILE --png OUT [--width W]\n");
    return 2;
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
    const bool tree = argc == 3 && std::strcmp(argv[2], "--tree") == 0;
    const bool png = (argc == 4 || argc == 6) && std::strcmp(argv[2], "--png") == 0 &&
        (argc == 4 || std::strcmp(argv[4], "--width") == 0);
    if (!tree && !png)
        return usage();
    std::optional<int> width;
    if (argc == 6) {
        char* end = nullptr;
        const long asked = std::strtol(argv[5], &end, 10);
        if (*end != '\0' || asked < 1 || asked > maxWidth)
            return usage();
        width = int(asked);
    }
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
        const SVGImage image = SVGImage::read(*bytes, SVGImage::EmbeddedFonts::allowed);
        if (png)
            return drawPNG(path, image, QString::fromLocal8Bit(argv[3]), width);
        print(stdout, svg::treeText(image));
    } catch (const svg::SVGError& error) {
        print(stderr, QStringLiteral("verrin-svg: %1: %2\n").arg(path, error.localizedDescription()));
        return 1;
    }
    return 0;
}
