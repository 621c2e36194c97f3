// verrin-url: the program's address rules from the command line, one line of
// output each.
//   verrin-url parse TEXT          TEXT read as typed into the address field
//                                  (a scheme is not added when it has none)
//   verrin-url resolve BASE LINK   a page's link resolved against its address
//   verrin-url display URL         an address as it is shown to people
// A refused address prints "none" and exits with status 1.

#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/WebAddress.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace verrin;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: verrin-url parse TEXT | resolve BASE LINK | display URL\n");
    return 2;
}

int printLine(const std::optional<QString>& line)
{
    std::printf("%s\n", line ? line->toUtf8().constData() : "none");
    return line ? 0 : 1;
}

std::optional<URL> typedAddress(const QString& text)
{
    const QString cleaned = cleanAddressText(text, CollapseRuns::yes).trimmed();
    const std::optional<URL> parsed = URL::parse(cleaned);
    if (!parsed)
        return std::nullopt;
    const std::optional<URL> normalised = addressURL(*parsed);
    return normalised ? webURLFromAppURL(*normalised) : std::nullopt;
}

std::optional<QString> text(const std::optional<URL>& url)
{
    return url ? std::optional(url->toString()) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const char* command = argv[1];
    const QString first = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(command, "parse") == 0 && argc == 3)
        return printLine(text(typedAddress(first)));
    if (std::strcmp(command, "resolve") == 0 && argc == 4) {
        const std::optional<URL> base = URL::parse(first);
        if (!base) {
            std::fprintf(stderr, "verrin-url: the base address cannot be read\n");
            return 2;
        }
        return printLine(text(resolveLink(QString::fromLocal8Bit(argv[3]), base)));
    }
    if (std::strcmp(command, "display") == 0 && argc == 3) {
        const std::optional<URL> url = URL::parse(first);
        return printLine(url ? std::optional(displayURL(*url)) : std::nullopt);
    }
    return usage();
}
