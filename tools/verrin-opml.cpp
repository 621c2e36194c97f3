// verrin-opml FILE: reads an OPML outline and prints it as the Markdown page
// the browser shows. An outline that could not be read whole is still
// printed as far as it was read, with a warning on standard error.

#include "Verrin/loading/outlines/OPML.h"
#include "Verrin/loading/outlines/OPMLMarkdown.h"

#include "tools/ToolIO.h"

#include <QFile>

#include <cstdio>

using namespace verrin;
using tools::print;

namespace {

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: verrin-opml FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::optional<QByteArray> bytes = tools::readFile("verrin-opml", path, OPML::maxDocumentBytes);
    if (!bytes)
        return 1;
    const OPML::Document document = OPML::parse(*bytes);
    if (!document.complete)
        print(stderr, QStringLiteral("verrin-opml: %1 is malformed or too large; showing what could be read\n")
                          .arg(path));
    print(stdout, opmlMarkdown(document.title, document.outlines));
    return 0;
}
