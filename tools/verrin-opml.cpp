// verrin-opml FILE: reads an OPML outline and prints it as the Markdown page
// the browser shows. An outline that could not be read whole is still
// printed as far as it was read, with a warning on standard error.

#include "Verrin/loading/OPML.h"
#include "Verrin/loading/OPMLMarkdown.h"

#include <QFile>

#include <cstdio>

using namespace verrin;

namespace {

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: verrin-opml FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        print(stderr, QStringLiteral("verrin-opml: cannot read %1: %2\n").arg(file.fileName(), file.errorString()));
        return 1;
    }
    const OPML::Document document = OPML::parse(file.read(OPML::maxDocumentBytes));
    if (!document.complete)
        print(stderr, QStringLiteral("verrin-opml: %1 is malformed or too large; showing what could be read\n")
                          .arg(file.fileName()));
    print(stdout, opmlMarkdown(document.title, document.outlines));
    return 0;
}
