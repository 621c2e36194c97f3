// Text messages from a site's update socket, and the bodies that feed
// probes read as JSON: neither may crash, and an update names only a web
// address without its fragment.

#include "Verrin/site/FeedProbe.h"
#include "Verrin/site/SiteUpdates.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QString> key = updateAddress(QString::fromUtf8(bytes))) {
        const std::optional<URL> address = URL::parse(*key);
        FUZZ_CHECK(address && address->scheme);
        const QString scheme = address->scheme->toLower();
        FUZZ_CHECK(scheme == u"http" || scheme == u"https");
        FUZZ_CHECK(!address->fragment);
    }
    isJSONFeed(bytes);
    return 0;
}
