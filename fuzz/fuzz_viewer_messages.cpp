// A viewer's text messages: decoding may not crash, what decodes keeps the
// ranges the controller and the input injector rely on, and the window size
// of a "fit" and the part of a "text" that is typed keep their bounds.

#include "fuzz/FuzzCheck.h"
#include "streaming/InputInjector.h"
#include "streaming/ViewerMessages.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace verrin;

namespace {

// Windows of no minimum, an ordinary one, and one wider than "fit" makes.
constexpr int minimumWidths[] = {0, 500, 2 * InputInjector::maxFitWidth};

void checkFit(QSizeF viewer)
{
    for (const int minimumWidth : minimumWidths) {
        const std::optional<QSize> size = InputInjector::fitSize(viewer, minimumWidth);
        if (!size)
            continue;
        FUZZ_CHECK(size->width() >= minimumWidth);
        FUZZ_CHECK(size->width() <= std::max(minimumWidth, InputInjector::maxFitWidth));
        FUZZ_CHECK(size->height() > 0 && size->height() <= InputInjector::maxFitHeight);
    }
}

// Where the typed text ends as the whole text's grapheme boundaries place
// it: typedText reads only the start of a long text, which must not move it.
qsizetype typedEnd(const QString& text, qsizetype maxGraphemes, qsizetype maxLength)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype count = 0;
    while (count < maxGraphemes && finder.toNextBoundary() > 0 && finder.position() <= maxLength) {
        end = finder.position();
        ++count;
    }
    return end;
}

// Small bounds, which short inputs reach, and the injector's own.
struct TextBounds {
    qsizetype graphemes;
    qsizetype length;
};
constexpr TextBounds textBounds[] = {
    {1, 1},
    {1, InputInjector::maxTypedLength},
    {3, 5},
    {16, 8},
    {InputInjector::maxTypedGraphemes, InputInjector::maxTypedLength},
};

void checkText(const QString& text)
{
    for (const TextBounds& bounds : textBounds) {
        const QString typed = InputInjector::typedText(text, bounds.graphemes, bounds.length);
        FUZZ_CHECK(typed.size() <= bounds.length && typed.size() <= text.size());
        FUZZ_CHECK(QStringView(text).first(typed.size()) == typed);
        FUZZ_CHECK(typed.size() == typedEnd(text, bounds.graphemes, bounds.length));
    }
}

}  // namespace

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
    input.modifiers();
    checkFit(input.fitSize());
    checkText(input.text.value_or(QString()));
    checkText(input.key.value_or(QString()));
    return 0;
}
