// verrin-svg FILE --tree: reads an SVG picture and prints its element tree
// with every element's computed style (the form of docs/svg-tree.md), or
// says on standard error why the picture cannot be read.

#include "svg/SVGError.h"
#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"
#include "svg/XMLReader.h"

#include "tools/ToolIO.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

using namespace verrin;
using tools::print;

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[2], "--tree") != 0) {
        std::fprintf(stderr, "usage: verrin-svg FILE --tree\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    // One byte more than the reader accepts, so an over-large file is refused
    // as such rather than read cut short.
    const std::optional<QByteArray> bytes = tools::readFile("verrin-svg", path, svg::XMLReader::maxDocumentBytes + 1);
    if (!bytes)
        return 1;
    try {
        const SVGImage image = SVGImage::read(*bytes, SVGImage::EmbeddedFonts::allowed);
        print(stdout, svg::treeText(image));
    } catch (const svg::SVGError& error) {
        print(stderr, QStringLiteral("verrin-svg: %1: %2\n").arg(path, error.localizedDescription()));
        return 1;
    }
    return 0;
}
