/*
 * Runs poppler's command line tools on a PDF and turns what they print into the structures the
 * printing tests examine. readPdf starts four tools through run, then takes the title, creator and
 * page count with field, the words with pagesFromBoxes, and the links and pictures from printed
 * tables. It gives a result only when all four tools succeed and two of them agree on the page
 * count. The text queries then work on the words already read, while pdfPageImage runs a tool of
 * its own for each call.
 */
#include "tests/printing/PdfPages.h"

#include "tests/support/AsyncTest.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace verrin::test {

namespace {

// poppler's tools on a small PDF take far less; the sanitizers slow only us.
// As long as a wait for an event: only a guard against a hang.
constexpr int toolTimeoutMs = int(verrin::test::taskTimeout.count());

// Gives the tool's standard output, or none when it does not start, runs past the timeout, crashes
// or exits with a code other than 0. A tool still running at the timeout is killed as `process` is
// destroyed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(toolTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QString field(const QByteArray& info, const char* name)
{
    // With MultilineOption `^` and `$` match at each line, so a name is found at the start of its
    // own line and not inside another value.
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(info));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

std::vector<PdfPage> pagesFromBoxes(const QByteArray& html)
{
    std::vector<PdfPage> pages;
    QXmlStreamReader reader(html);
    // atEnd() is also true after an XML error, so broken output ends the loop with the pages read
    // so far; readPdf's comparison of page counts catches pages lost this way.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = reader.attributes();
        const auto number = [&](const char* name) { return attributes.value(QLatin1String(name)).toDouble(); };
        if (reader.name() == u"page") {
            pages.push_back({QSizeF(number("width"), number("height")), {}});
        } else if (reader.name() == u"word" && !pages.empty()) {
            const QRectF box(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            // readElementText() moves the reader on to the word's end tag, so it has to come after
            // the attributes were taken.
            pages.back().words.push_back({reader.readElementText(), box});
        }
    }
    return pages;
}

}  // namespace

QString PdfPage::text() const
{
    QStringList texts;
    for (const PdfWord& word : words)
        texts.append(word.text);
    return texts.join(QLatin1Char(' '));
}

QString PdfPage::textBetween(double top, double bottom) const
{
    QStringList texts;
    // A word counts only when its whole box is inside: with rows 0 to 50, a box from 40 to 55 is
    // left out.
    for (const PdfWord& word : words)
        if (word.box.top() >= top && word.box.bottom() <= bottom)
            texts.append(word.text);
    return texts.join(QLatin1Char(' '));
}

std::vector<int> PdfPages::pagesWith(const QString& text) const
{
    std::vector<int> found;
    // The spaces around both texts make whole words match, also at a page's ends: "art" is not
    // found in "a part", but "part" is.
    for (size_t i = 0; i < pages.size(); ++i)
        if ((QLatin1Char(' ') + pages[i].text() + QLatin1Char(' ')).contains(QLatin1Char(' ') + text + QLatin1Char(' ')))
            found.push_back(int(i) + 1);
    return found;
}

std::optional<PdfPages> readPdf(const QString& path)
{
    const std::optional<QByteArray> info = run(QStringLiteral("pdfinfo"), {path});
    const std::optional<QByteArray> boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const std::optional<QByteArray> urls = run(QStringLiteral("pdfinfo"), {QStringLiteral("-url"), path});
    const std::optional<QByteArray> images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (!info || !boxes || !urls || !images)
        return std::nullopt;
    PdfPages pdf;
    pdf.title = field(*info, "Title");
    pdf.creator = field(*info, "Creator");
    pdf.pages = pagesFromBoxes(*boxes);
    // A page count that is absent reads as 0, so it fails here as soon as any page was read.
    if (field(*info, "Pages").toInt() != int(pdf.pages.size()))
        return std::nullopt;
    // "   1  Annotation    https://…", after a heading line; a link
    // annotation without an address ends after "Annotation".
    const QRegularExpression link(QStringLiteral("^\\s*(\\d+)\\s+Annotation(?:\\s+(\\S*))?\\s*$"));
    for (const QByteArray& line : urls->split('\n'))
        if (const auto match = link.match(QString::fromUtf8(line)); match.hasMatch())
            pdf.links.emplace_back(match.captured(1).toInt(), match.captured(2));
    // Two heading lines, then one line per picture beginning with its page.
    const QList<QByteArray> lines = images->split('\n');
    // The column count is tested first because the empty piece after the last newline has a single
    // column. Rows of another type than "image" are passed over.
    for (qsizetype i = 2; i < lines.size(); ++i)
        if (const QList<QByteArray> columns = lines[i].simplified().split(' '); columns.size() > 2
            && columns[2] == "image")
            pdf.pictures.push_back(columns[0].toInt());
    return pdf;
}

QImage pdfPageImage(const QString& path, int page, int dpi)
{
    QTemporaryDir folder;
    const QString stem = folder.filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    // The same number as first and last page draws one page, and -singlefile keeps the page number
    // out of the file name, so the result is exactly the stem with ".png".
    if (!run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), number,
                                          QStringLiteral("-l"), number, QStringLiteral("-png"),
                                          QStringLiteral("-singlefile"), path, stem}))
        return {};
    // The image is loaded here, before `folder` goes out of scope and removes the file.
    return QImage(stem + QStringLiteral(".png"));
}

}  // namespace verrin::test
