// verrin-parse [FILE]: reads a Markdown page (standard input without FILE) and
// prints its front matter and its body after page macros and math delimiters
// were rewritten, as JSON.

#include "markdown/FrontMatter.h"
#include "markdown/MathDelimiters.h"
#include "markdown/PageMacros.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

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
    const QString text = QString::fromUtf8(file.readAll());
    const FrontMatter::Split split = splitFrontMatter(text);
    const QString body = normalizeMathDelimiters(expandPageMacros(split.body.toString(), split.fields));

    QJsonObject frontMatter;
    for (auto it = split.fields.begin(); it != split.fields.end(); ++it)
        frontMatter.insert(it.key(), it.value());
    const QJsonObject output{{QStringLiteral("frontMatter"), frontMatter}, {QStringLiteral("body"), body}};
    std::fputs(QJsonDocument(output).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}
