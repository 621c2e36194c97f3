// A small page as any server may send it: parsed, rendered in one of the
// built-in themes, laid out and painted into an image, then hit-tested.
// Nothing may crash, leak or run away, every hit must land in the text, and
// the runs each paragraph shows must cover its text once, in order.

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageImage.h"
#include "Verrin/rendering/TextAttributes.h"
#include "Verrin/rendering/Theme.h"
#include "fuzz/FuzzCheck.h"
#include "markdown/MarkdownParser.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextBlock>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace verrin;

namespace {

// Longer pages are parsed and rendered but not laid out: laying out is where
// one run's time goes, and small pages reach every kind of paragraph.
constexpr std::size_t maxLaidOutBytes = 4096;
constexpr int pageWidth = 480;

void checkHits(const QTextDocument& document, const QSize& size)
{
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    constexpr int steps = 6;
    for (int row = 0; row <= steps; ++row) {
        for (int column = 0; column <= steps; ++column) {
            const QPointF point(size.width() * column / double(steps), size.height() * row / double(steps));
            for (Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                const int hit = layout->hitTest(point, accuracy);
                FUZZ_CHECK(hit >= -1 && hit < document.characterCount());
            }
        }
    }
}

// Ranges of a block (its links, the formats laid over it) lie in text order,
// apart, within its text.
template <typename Ranges>
void checkRanges(const QTextBlock& block, const Ranges& ranges)
{
    int end = 0;
    for (const auto& range : ranges) {
        FUZZ_CHECK(range.start >= end && range.length > 0);
        end = range.start + range.length;
    }
    FUZZ_CHECK(end <= block.length() - 1);
}

void checkShownRuns(const QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        int next = 0;
        forEachShownRun(block, [&](int start, int length, const QTextCharFormat& format) {
            FUZZ_CHECK(start == next && length > 0);
            // A link's characters show its address, and only a link's.
            FUZZ_CHECK(format.anchorHref().isEmpty() || format.isAnchor());
            next = start + length;
        });
        FUZZ_CHECK(next == block.length() - 1);
        checkRanges(block, linkSpans(block));
        checkRanges(block, laidOverFormats(block));
        for (const LinkSpan& link : linkSpans(block)) {
            const QTextCharFormat first = charFormatAt(document, block.position() + link.start);
            FUZZ_CHECK(!first.isAnchor() || first.anchorHref() == link.address);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const MarkdownDocument document = MarkdownParser::parse(text, MarkdownParser::Macros::expand);
    // The input's size picks the theme and zoom, so that every theme sees every kind of page.
    const Theme& theme = Theme::builtIn().at(Theme::allIDs()[size % Theme::allIDs().size()]);
    const double zoom = size % 3 == 0 ? 1.5 : 1;
    // Every fourth page gets a budget a few paragraphs long, so that small
    // pages go on as plain text past it too.
    constexpr qint64 smallBudget = 8 * 1024;
    const qint64 budget = size % 4 == 1 ? smallBudget : PageBudget::maxBytes;
    static const URL base = *URL::parse(u"https://example.com/notes/page.md");
    const DocumentRenderer::Output output
        = DocumentRenderer::render(document.blocks, document.frontMatter, base, theme, zoom, {}, budget);
    if (size <= maxLaidOutBytes) {
        const QImage image = paintPageImage(*output.text, theme, zoom, pageWidth);
        FUZZ_CHECK(!image.isNull() && std::isfinite(output.text->documentLayout()->documentSize().height()));
        checkHits(*output.text, image.size());
        checkShownRuns(*output.text);
    }
    // What the layout handed to later deletion goes now, not at the end of the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
