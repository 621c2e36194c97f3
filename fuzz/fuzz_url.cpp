// Address text as pages and the address field give it: parsing, resolving,
// normalising, cleaning and showing must never crash, and what the parser
// writes back must read back as the same address.

#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/Punycode.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::optional<URL> url = URL::parse(text)) {
        FUZZ_CHECK(URL::parse(url->toString()) == url);
        if (const std::optional<URL> normalised = addressURL(*url))
            displayURL(*normalised);
        displayURL(*url);
    }
    static const std::optional<URL> base = URL::parse(QStringLiteral("https://example.com/a/b?c#d"));
    resolveLink(text, base);
    resolveLink(text, std::nullopt);
    cleanAddressText(text, CollapseRuns::yes);
    displayAddress(text);

    // A label that decodes encodes to the same digits, up to letter case.
    if (const std::optional<QString> decoded = decodePunycode(text)) {
        const std::optional<QString> encoded = encodePunycode(*decoded);
        FUZZ_CHECK(encoded && decodePunycode(*encoded) == decoded);
    }
    return 0;
}
