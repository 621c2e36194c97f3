// verrin-fetch: loads a page as the browser would and prints the page it got.
//   verrin-fetch [--token TOKEN] [--reload] [--offline] URL
// Prints the loaded page's fields, one "name: value" a line ("-" for an
// absent value), a blank line and the page's Markdown source. Exits with 1
// when the load fails.

#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "tools/ToolIO.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

using namespace verrin;

namespace {

struct Arguments {
    URL url;
    std::optional<QString> token;
    PageRequest::Reload reload = PageRequest::Reload::no;
    PageRequest::Connectivity connectivity = PageRequest::Connectivity::online;
};

// An absent value becomes "-", while a present but empty one stays empty, so the two differ in the
// output.
QString text(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("-"));
}

QString text(const std::optional<URL>& value)
{
    return value ? value->toString() : QStringLiteral("-");
}

// A string literal passed to text would land here, since pointer to bool ranks ahead of building
// an optional.
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The value is written unescaped, so a field keeps to one line as long as its value holds no line
// break.
void printField(const char* name, const QString& value)
{
    tools::print(stdout, QString::fromLatin1(name) + QStringLiteral(": ") + value + u'\n');
}

void printPage(const LoadedPage& page)
{
    printField("url", page.url.toString());
    printField("requestedURL", page.requestedURL.toString());
    printField("contentType", page.contentType);
    printField("status", QString::number(page.status));
    printField("etag", text(page.etag));
    // Sorted so that the line does not depend on the order of the set: PUT and GET print as "GET,
    // PUT".
    QStringList allow(page.allow.begin(), page.allow.end());
    std::sort(allow.begin(), allow.end());
    printField("allow", allow.join(u", "));
    printField("byteCount", QString::number(page.byteCount));
    printField("note", text(page.note));
    printField("isCode", text(page.isCode));
    printField("contentLanguage", text(page.contentLanguage));
    printField("contentLocation", text(page.contentLocation));
    // Repeated fields print one line for each entry and no line at all when empty, unlike single
    // values, which print "-".
    for (const LanguageVariant& variant : page.languages)
        printField("language", variant.language + u' ' + variant.url.toString());
    printField("resourceMetadata", text(page.resourceMetadata));
    printField("cacheControl", text(page.cacheControl));
    // Uses iterators because a range-for over a Qt map yields the values without their keys.
    for (auto field = page.responseHeaders.begin(); field != page.responseHeaders.end(); ++field)
        printField("responseHeader", field.key() + QStringLiteral(": ") + field.value());
    printField("wasAuthenticated", text(page.wasAuthenticated));
    // Prints the number of outlines: "0" is a present but empty list, "-" an absent one.
    printField("outlines", page.outlines ? QString::number(page.outlines->size()) : QStringLiteral("-"));
    printField("isPostAtFragment", text(page.isPostAtFragment));
    printField("icon.touch", text(page.icon.touch));
    printField("icon.icon", text(page.icon.icon));
    printField("icon.shortcut", text(page.icon.shortcut));
    printField("icon.tile", text(page.icon.tile));
    printField("htmlPage", text(page.htmlPage));
    for (const PageFeed& feed : page.feeds)
        printField("feed", feed.url.toString() + (feed.guess ? QStringLiteral(" (guessed)") : QString()));
    printField("webPageTitle", text(page.webPageTitle));
    printField("mayIndex", text(page.mayIndex()));
    // The last field has already ended its line, so this line break makes the blank line before
    // the source.
    tools::print(stdout, u'\n' + page.source);
}

// Takes its arguments by value, so the coroutine frame holds its own copy across the suspension at
// co_await.
QCoro::Task<> load(Arguments arguments)
{
    int status = 0;
    try {
        const PageLoader loader;
        // Printing starts once the whole load has succeeded, so a load that fails leaves standard
        // output empty. Its exception is rethrown at co_await, inside this try.
        printPage(co_await loader.loadPage(arguments.url, arguments.token, arguments.reload, arguments.connectivity));
    } catch (const LoadError& error) {
        tools::print(stderr, QStringLiteral("verrin-fetch: ") + error.localizedDescription() + u'\n');
        status = 1;
    } catch (const RequestError& error) {
        tools::print(stderr, QStringLiteral("verrin-fetch: ") + error.localizedDescription() + u'\n');
        status = 1;
    }
    // Ends the event loop in main, whose exec returns this status as the exit code of the tool.
    QCoreApplication::exit(status);
}

// Answers nothing for an unknown option, a second address or no address, and main then prints the
// usage. Options may stand before or after the address.
std::optional<Arguments> parseArguments(const QStringList& words)
{
    Arguments arguments;
    std::optional<URL> url;
    // Skips the program name at index 0. "--token" takes the next word whatever it is; as the last
    // word it fails that branch, reaches the address branch and is refused there for its leading
    // "--".
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == u"--reload")
            arguments.reload = PageRequest::Reload::yes;
        else if (word == u"--offline")
            arguments.connectivity = PageRequest::Connectivity::offline;
        else if (word == u"--token" && i + 1 < words.size())
            arguments.token = words[++i];
        else if (const std::optional<URL> parsed = URL::parse(word); !url && parsed && !word.startsWith(u"--"))
            url = addressURL(*parsed);
        else
            return std::nullopt;
    }
    if (!url)
        return std::nullopt;
    arguments.url = *url;
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to exist before QCoreApplication::arguments is called and before the timer below is set.
    QCoreApplication application(argc, argv);
    const std::optional<Arguments> arguments = parseArguments(QCoreApplication::arguments());
    if (!arguments) {
        std::fprintf(stderr, "usage: verrin-fetch [--token TOKEN] [--reload] [--offline] URL\n");
        return 2;
    }
    // Started from the event loop, because exit has no effect before exec runs, and a load that
    // finished at once would leave the tool waiting. The returned task is dropped, yet QCoro lets
    // the coroutine run to its end. The captured arguments outlive the call, as main stays in
    // exec.
    QTimer::singleShot(0, [&] { load(*arguments); });
    return application.exec();
}
