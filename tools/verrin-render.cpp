// verrin-render FILE [--theme ID] [--zoom Z] --dump: renders a Markdown page
// and prints each paragraph with its text, format, decoration and groups,
// then its runs with their formats. ID is standard, paper, phosphor or amber.
// verrin-render FILE --png OUT [--width W] [--theme ID] [--zoom Z]: lays the
// page out W pixels wide (800 unless given) and paints it into a PNG file.
// verrin-render FILE --pdf OUT [--paper A4|Letter]: writes the PDF that
// Export as PDF writes for the page (A4 unless given).

#include "Verrin/printing/PagePrinter.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageImage.h"
#include "Verrin/rendering/RenderDump.h"
#include "Verrin/rendering/TextAttributes.h"
#include "base/Numbers.h"
#include "base/UnicodeText.h"
#include "markdown/MarkdownParser.h"
#include "tools/ToolIO.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QUrl>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

using namespace verrin;

namespace {

// The dump is made in pieces of this many paragraphs on the pool's threads
// and written in order, at most this many pieces per thread ahead of the
// writing: the dump of a long page is many times its text, and need not be
// held whole.
constexpr int dumpPieceParagraphs = 2048;
constexpr int dumpPiecesAheadPerThread = 2;

// The dump of `count` paragraphs from `first` on, with a RenderDump of its
// own: the document no longer changes, and is only read.
QString dumpPiece(QTextBlock first, int count)
{
    RenderDump paragraphs;
    QString text;
    QTextBlock block = first;
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
        text += paragraphs.paragraph(block);
    return text;
}

void writeDump(const QTextDocument& document)
{
    // The threads read the formats of the text and those laid over its
    // paragraphs, which are settled here first.
    for (const QTextFormat& format : document.allFormats())
        if (format.isCharFormat())
            settleFormat(format.toCharFormat());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& overlay : laidOverFormats(block))
            settleFormat(overlay.format);
    const size_t ahead = size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount())) * dumpPiecesAheadPerThread;
    std::deque<QFuture<QString>> pieces;
    QTextBlock next = document.begin();
    while (next.isValid() || !pieces.empty()) {
        while (next.isValid() && pieces.size() < ahead) {
            pieces.push_back(QtConcurrent::run(dumpPiece, next, dumpPieceParagraphs));
            next = document.findBlockByNumber(next.blockNumber() + dumpPieceParagraphs);
        }
        const QString text = pieces.front().result();
        pieces.pop_front();
        tools::print(stdout, text);
    }
}

int usage()
{
    std::fputs("usage: verrin-render FILE [--theme ID] [--zoom Z] --dump\n"
               "       verrin-render FILE --png OUT [--width W] [--theme ID] [--zoom Z]\n"
               "       verrin-render FILE --pdf OUT [--paper A4|Letter]\n",
               stderr);
    return 2;
}

// Ends the program without taking the page apart: the system takes its
// memory back at once, where freeing a page of 200,000 paragraphs takes a
// fifth of a second of the processor's time.
[[noreturn]] void exitAtOnce()
{
    std::_Exit(std::fflush(stdout) == 0 ? 0 : 1);
}

// The widest page image, a bound on the memory one strip of it takes.
constexpr int maxWidth = 8192;

}  // namespace

int main(int argc, char** argv)
{
    tools::drawWithoutScreen();
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    QString path;
    Theme::ID theme = Theme::ID::standard;
    double zoom = 1;
    bool dump = false;
    QString png;
    QString pdf;
    QPageSize paper(QPageSize::A4);
    int width = 800;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--dump") {
            dump = true;
        } else if (argument == u"--png" && i + 1 < arguments.size()) {
            png = arguments[++i];
        } else if (argument == u"--pdf" && i + 1 < arguments.size()) {
            pdf = arguments[++i];
        } else if (argument == u"--paper" && i + 1 < arguments.size()) {
            const QString name = arguments[++i];
            if (name.compare(u"A4", Qt::CaseInsensitive) == 0)
                paper = QPageSize(QPageSize::A4);
            else if (name.compare(u"Letter", Qt::CaseInsensitive) == 0)
                paper = QPageSize(QPageSize::Letter);
            else
                return usage();
        } else if (argument == u"--width" && i + 1 < arguments.size()) {
            const auto number = parseNumber(arguments[++i]);
            if (!number || !(*number >= 1 && *number <= maxWidth))
                return usage();
            width = int(*number);
        } else if (argument == u"--theme" && i + 1 < arguments.size()) {
            const auto id = Theme::idNamed(arguments[++i]);
            if (!id)
                return usage();
            theme = *id;
        } else if (argument == u"--zoom" && i + 1 < arguments.size()) {
            const auto number = parseNumber(arguments[++i]);
            if (!number || !(*number > 0))
                return usage();
            zoom = *number;
        } else if (path.isEmpty() && !argument.startsWith(u"--")) {
            path = argument;
        } else {
            return usage();
        }
    }
    if (path.isEmpty() || int(dump) + int(!png.isEmpty()) + int(!pdf.isEmpty()) != 1)
        return usage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "verrin-render: cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const MarkdownDocument document =
        MarkdownParser::parse(decodeUTF8(std::string_view(bytes.constData(), size_t(bytes.size()))), MarkdownParser::Macros::expand);
    if (!pdf.isEmpty()) {
        // The page's address is its file's, the base of its pictures and links.
        const URL address = *URL::parse(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
        const QString title = document.title().value_or(QFileInfo(path).fileName());
        try {
            // Named: GCC 12 destroys a braced temporary handed to a coroutine twice.
            PagePrinter::Page page{document, address, title};
            const QByteArray data = QCoro::waitFor(PagePrinter::makePDF(std::move(page), paper.size(QPageSize::Point)));
            if (const auto error = PagePrinter::writePDF(data, pdf)) {
                std::fprintf(stderr, "verrin-render: %s\n", qPrintable(error->localizedDescription()));
                return 1;
            }
        } catch (const PrintError& error) {
            std::fprintf(stderr, "verrin-render: %s\n", qPrintable(error.localizedDescription()));
            return 1;
        }
        exitAtOnce();
    }
    const auto output = DocumentRenderer::render(document.blocks, document.frontMatter, std::nullopt,
                                                 Theme::builtIn().at(theme), zoom);
    if (!png.isEmpty()) {
        QFile out(png);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !writePagePNG(*output.text, Theme::builtIn().at(theme), zoom, width, out) || !out.flush()) {
            std::fprintf(stderr, "verrin-render: cannot write %s\n", qPrintable(png));
            return 1;
        }
        exitAtOnce();
    }
    writeDump(*output.text);
    exitAtOnce();
}
