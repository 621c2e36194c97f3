// verrin-parse [FILE]: reads a Markdown page (standard input without FILE),
// parses it with its page macros expanded and prints the document as JSON.

#include "markdown/DocumentJSON.h"
#include "markdown/MarkdownParser.h"

#include <QFile>

#include <cstdio>

using namespace verrin;

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: verrin-parse [FILE]\n");
        return 2;
    }
    QFile file;
    const bool opened = argc == 2 ? (file.setFileName(QString::fromLocal8Bit(argv[1])), file.open(QIODevice::ReadOnly))
                                  : file.open(stdin, QIODevice::ReadOnly);
    if (!opened) {
        std::fprintf(stderr, "verrin-parse: cannot read %s: %s\n", argc == 2 ? argv[1] : "standard input",
                     qPrintable(file.errorString()));
        return 1;
    }
    const MarkdownDocument document =
        MarkdownParser::parse(QString::fromUtf8(file.readAll()), MarkdownParser::Macros::expand);
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !writeDocumentJSON(document, JSONLayout::indented, output)) {
        std::fprintf(stderr, "verrin-parse: cannot write: %s\n", qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
