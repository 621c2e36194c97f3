// The anchor of bench/print_pdf: Qt's own Markdown document of a file
// (QTextDocument::setMarkdown) printed with QTextDocument::print into a
// QPdfWriter on A4 paper, as a program would that let Qt do the printing.
// qt_markdown_pdf FILE OUT.pdf

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: qt_markdown_pdf FILE OUT.pdf\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qt_markdown_pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(file.readAll()));
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    document.print(&writer);
    return 0;
}
