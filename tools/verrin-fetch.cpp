// verrin-fetch: sends a page request as the browser would and prints what
// went out and what came back.
//   verrin-fetch [--token TOKEN] [--reload] [--offline] [--lines N] URL
// Prints the header fields the program set ("> "), the status line and the
// answer's header fields ("< "), a blank line and the first lines of the body
// (20 unless --lines says otherwise). Exits with 1 when the request fails.

#include "Verrin/loading/LoadError.h"
#include "Verrin/loading/PageLoader.h"
#include "Verrin/loading/RequestError.h"
#include "Verrin/loading/WebAddress.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

using namespace verrin;

namespace {

struct Arguments {
    PageRequest request;
    int lines = 20;
};

void printField(const char* direction, const QByteArray& name, const QByteArray& value)
{
    std::printf("%s %s: %s\n", direction, name.constData(), value.constData());
}

void printAnswer(const PageLoader::Answer& answer, int lines)
{
    for (const auto& [name, value] : answer.http.requestHeaders)
        printField(">", name, value);
    const HTTPResponse& response = answer.http.response;
    std::printf("< %d %s\n", response.status, response.reasonPhrase.constData());
    for (const auto& [name, value] : response.headers)
        printField("<", name, value);
    std::printf("(%s%s, %d redirects, %lld bytes)\n\n", response.url.toString().toUtf8().constData(),
        answer.http.fromCache ? ", from the cache" : "", answer.http.redirectsFollowed,
        static_cast<long long>(answer.http.body.size()));
    const QList<QByteArray> bodyLines = answer.http.body.split('\n');
    for (qsizetype i = 0; i < std::min<qsizetype>(lines, bodyLines.size()); ++i)
        std::printf("%s\n", bodyLines[i].constData());
}

QCoro::Task<> fetch(Arguments arguments)
{
    int status = 0;
    try {
        const PageLoader loader;
        printAnswer(co_await loader.requestPage(arguments.request), arguments.lines);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "verrin-fetch: %s\n", error.what());
        status = 1;
    }
    QCoreApplication::exit(status);
}

std::optional<Arguments> parseArguments(const QStringList& words)
{
    Arguments arguments;
    std::optional<URL> url;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == u"--reload")
            arguments.request.reload = PageRequest::Reload::yes;
        else if (word == u"--offline")
            arguments.request.connectivity = PageRequest::Connectivity::offline;
        else if (word == u"--token" && i + 1 < words.size())
            arguments.request.token = words[++i];
        else if (word == u"--lines" && i + 1 < words.size())
            arguments.lines = words[++i].toInt();
        else if (const std::optional<URL> parsed = URL::parse(word); !url && parsed && !word.startsWith(u"--"))
            url = addressURL(*parsed);
        else
            return std::nullopt;
    }
    if (!url)
        return std::nullopt;
    arguments.request.url = *url;
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::optional<Arguments> arguments = parseArguments(QCoreApplication::arguments());
    if (!arguments) {
        std::fprintf(stderr, "usage: verrin-fetch [--token TOKEN] [--reload] [--offline] [--lines N] URL\n");
        return 2;
    }
    QTimer::singleShot(0, [&] { fetch(*arguments); });
    return application.exec();
}
