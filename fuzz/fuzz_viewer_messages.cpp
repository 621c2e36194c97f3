// A viewer's text messages: decoding may not crash, and what decodes keeps
// the ranges the controller and the input injector rely on.

#include "fuzz/FuzzCheck.h"
#include "streaming/ViewerMessages.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ViewerMessage> message = decodeViewerMessage(text);
    if (!message)
        return 0;
    if (const auto* hello = std::get_if<HelloMessage>(&*message)) {
        FUZZ_CHECK(hello->t == u"hello");
        if (const std::optional<int> side = hello->frameSide())
            FUZZ_CHECK(*side >= minFrameSide && *side <= maxFrameSide);
        return 0;
    }
    const InputMessage& input = std::get<InputMessage>(*message);
    const QPointF position = input.position();
    FUZZ_CHECK(position.x() >= 0 && position.x() <= 1 && position.y() >= 0 && position.y() <= 1);
    FUZZ_CHECK(input.clickCount() >= 1);
    input.scrollDistance();
    input.fitSize();
    input.modifiers();
    return 0;
}
