// Any bytes as an animated PNG: its chunks read, its first frames composed,
// with the reader's bounds checked.

#include "base/motion/AnimatedPNG.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace verrin;

namespace {

// Frames composed for each input: each is a decode and a paint of the canvas.
constexpr int framesComposed = 8;

void check(bool holds, int line = __builtin_LINE())
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant at fuzz_animated_png.cpp:%d broke\n", line);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<AnimatedPNG> picture = AnimatedPNG::read(bytes);
    if (!picture)
        return 0;
    check(picture->frameCount() >= 1 && picture->frameCount() <= AnimatedPNG::maxFrames);
    check(qint64(picture->size().width()) * picture->size().height() <= AnimatedPNG::maxCanvasPixels);
    AnimatedPNG::Composer composer(std::make_shared<const AnimatedPNG>(*picture));
    for (int i = 0; i < std::min(picture->frameCount(), framesComposed); ++i) {
        check(picture->frameDelay(i).count() >= 0);
        const QImage frame = composer.frame(i);
        check(frame.isNull() || frame.size() == picture->size());
    }
    // Going back starts over.
    composer.frame(0);
    return 0;
}
