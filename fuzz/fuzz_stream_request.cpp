// The bytes a browser (or anything else on this computer) sends the
// streaming server before its request is complete: reading them may not
// crash, stays within the request bounds, and finds a request only once
// all of its bytes are there.

#include "fuzz/FuzzCheck.h"
#include "streaming/HTTPRequest.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const RequestReading reading = readHTTPRequest(bytes);
    if (reading.status != RequestReading::Status::complete)
        return 0;
    const HTTPRequest& request = reading.request;
    FUZZ_CHECK(reading.size > 0 && reading.size <= bytes.size());
    FUZZ_CHECK(reading.size <= maxRequestBytes + 4);
    FUZZ_CHECK(request.body.size() <= maxRequestBodyBytes);
    FUZZ_CHECK(request.headers.size() <= maxHeaderCount);
    FUZZ_CHECK(!request.method.isEmpty());
    FUZZ_CHECK(bytes.sliced(reading.size - request.body.size(), request.body.size()) == request.body);
    // One byte fewer is never a whole request.
    FUZZ_CHECK(readHTTPRequest(bytes.first(reading.size - 1)).status != RequestReading::Status::complete);
    // What follows the request is no part of it.
    const RequestReading alone = readHTTPRequest(bytes.first(reading.size));
    FUZZ_CHECK(alone.status == RequestReading::Status::complete && alone.size == reading.size);
    FUZZ_CHECK(alone.request.body == request.body && alone.request.headers == request.headers);
    return 0;
}
