/*
 * Turns parsed blocks into a QTextDocument within a budget. The block methods append paragraphs to
 * m_out, where a list marker, wider spacing or linked quote bars can still change them; write()
 * then moves them into the document through one cursor, at the top level as early as it can.
 * Blocks the budget refuses gather in m_plainRest and follow at the end as plain text. The
 * constructor opens the edit block that finish() closes, and anchors() needs finish() first, since
 * writing fills m_textStarts. renderInParts() renders a first screen at once and the whole page on
 * a worker thread.
 */
#include "Verrin/rendering/DocumentRenderer.h"

#include "Verrin/rendering/InlineRenderer.h"
#include "Verrin/rendering/InlineSVG.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/PageThreads.h"
#include "Verrin/rendering/Syntax.h"
#include "Verrin/rendering/TextAttributes.h"
#include "base/UnicodeText.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace verrin {

namespace {

// A page's text longer than this is freed on a worker thread: freeing a
// long page takes longer than a frame, and the page shown next waits for it.
constexpr int freedAsideCharacters = 50'000;

// The deleter of the document the constructor makes, run on whichever thread drops the last copy.
// It ends in one of three ways: posted to the GUI thread, deleted here, or detached from this
// thread and deleted by a worker. A text of 50,000 characters is deleted here; one more sends it
// to a worker, if it has no layout or a single PageLayout.
void deletePageText(QTextDocument* document)
{
    // A page laid out for the screen belongs to the GUI thread, whose timers
    // its layout holds; the last copy of it may go on a worker thread.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && document->thread() == application->thread() && QThread::currentThread() != document->thread()) {
        // When this call runs on the GUI thread the test above no longer holds, so it goes on to
        // the deletion below.
        QMetaObject::invokeMethod(document, [document] { deletePageText(document); }, Qt::QueuedConnection);
        return;
    }
    // Only this program's layout is known to be safe to take away first.
    const auto layouts = document->findChildren<QAbstractTextDocumentLayout*>(Qt::FindDirectChildrenOnly);
    auto* pageLayout = layouts.size() == 1 ? qobject_cast<PageLayout*>(layouts.front()) : nullptr;
    // QObject::moveToThread can only push an object from the thread it lives in, hence the
    // comparison with the current thread.
    const bool aside = document->characterCount() > freedAsideCharacters && QCoreApplication::instance()
        && document->thread() == QThread::currentThread() && (layouts.isEmpty() || pageLayout);
    if (!aside) {
        delete document;
        return;
    }
    // The layout lets go here of what ties it to this thread (its timer,
    // the pictures that call back into it when they arrive) and goes with
    // the text: taking it off the text here would free every paragraph's
    // lines on this thread. No one hears of the page any more.
    document->blockSignals(true);
    if (pageLayout)
        pageLayout->retire();
    // Without a thread the text takes no more events, and any thread may free it.
    document->moveToThread(nullptr);
    pageThreads().start([document] { delete document; });
}

using Element = ThemeSheet::Element;
using Value = ThemeSheet::Value;

std::optional<double> numberOf(const std::optional<Value>& value)
{
    const auto* number = value ? std::get_if<ThemeSheet::Number>(&*value) : nullptr;
    return number ? std::optional<double>(number->value) : std::nullopt;
}

bool isItalic(const std::optional<Value>& value)
{
    return value && *value == Value(ThemeSheet::Word{QStringLiteral("italic")});
}

bool isWhiteSpaceText(const Inline& span)
{
    const auto* text = span.as<Inline::Text>();
    return text && trimmedWhiteSpace(text->text).isEmpty();
}

bool isDisplayMath(const Inline& span)
{
    const auto* math = span.as<Inline::Math>();
    return math && math->display;
}

// Counts the pictures of a pictures-only array; none when it is not one.
std::optional<int> pictureCount(const Inlines& inlines)
{
    // No spans, or blanks and breaks alone, count 0, which differs from none: callers that need a
    // picture test for more than 0, while isPicturesOnly accepts 0 as well. A link counts by what
    // it holds, so a word beside a picture inside a link gives none.
    int count = 0;
    for (const Inline& span : inlines) {
        switch (span.kind()) {
        case Inline::Kind::image:
            ++count;
            break;
        case Inline::Kind::softBreak:
        case Inline::Kind::lineBreak:
            break;
        case Inline::Kind::text:
            if (!isWhiteSpaceText(span))
                return std::nullopt;
            break;
        case Inline::Kind::link: {
            const auto inner = pictureCount(span.as<Inline::Link>()->children);
            if (!inner)
                return std::nullopt;
            count += *inner;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return count;
}

void collectPictures(const Inlines& inlines, std::vector<const Inline::Image*>& pictures)
{
    for (const Inline& span : inlines) {
        if (const auto* image = span.as<Inline::Image>())
            pictures.push_back(image);
        else if (const auto* link = span.as<Inline::Link>())
            collectPictures(link->children, pictures);
    }
}

// The segment without breaks at its ends and white space at its edges.
Inlines closeSegment(Inlines run)
{
    const auto isBreak = [](const Inline& span) {
        return span.kind() == Inline::Kind::softBreak || span.kind() == Inline::Kind::lineBreak;
    };
    while (!run.empty() && isBreak(run.front()))
        run.erase(run.begin());
    while (!run.empty() && isBreak(run.back()))
        run.pop_back();
    if (!run.empty())
        if (const auto* text = run.front().as<Inline::Text>()) {
            qsizetype start = 0;
            while (start < text->text.size() && isWhiteSpace(text->text[start].unicode()))
                ++start;
            run.front() = Inline::text(text->text.sliced(start));
        }
    if (!run.empty())
        if (const auto* text = run.back().as<Inline::Text>()) {
            qsizetype end = text->text.size();
            while (end > 0 && isWhiteSpace(text->text[end - 1].unicode()))
                --end;
            run.back() = Inline::text(text->text.first(end));
        }
    // Trimming can leave an empty text; a run of one blank text thus comes back empty, and
    // paragraphSegments drops it.
    std::erase_if(run, [](const Inline& span) {
        const auto* text = span.as<Inline::Text>();
        return text && text->text.isEmpty();
    });
    return run;
}

// The words of a text separated by spaces, "_" and "-", joined by one space.
QString joinedWords(QStringView text)
{
    // A space is owed at a separator and paid before the next character, so separators at either
    // end leave nothing: "_my--photo 1_" gives "my photo 1".
    QString joined;
    joined.reserve(text.size());
    bool apart = false;
    for (const QChar c : text) {
        if (c == u' ' || c == u'_' || c == u'-') {
            apart = !joined.isEmpty();
            continue;
        }
        if (apart)
            joined += u' ';
        apart = false;
        joined += c;
    }
    return joined;
}

// Whether the text begins with a scheme and "://", in lower case.
bool startsWithSchemeAddress(QStringView text)
{
    if (text.isEmpty() || text.front() < u'a' || text.front() > u'z')
        return false;
    qsizetype end = 1;
    while (end < text.size()) {
        const char16_t c = text[end].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-'))
            break;
        ++end;
    }
    return text.sliced(end).startsWith(u"://");
}

// A code block's lines without the line feed that ends the last one.
QString codeLines(const Block::CodeBlock& code)
{
    return code.code.endsWith(u'\n') ? code.code.chopped(1) : code.code;
}

QString normalizedWhiteSpace(const QString& text)
{
    QStringList words;
    qsizetype start = -1;
    // i runs one past the last character, where the end counts as blank, so a word that ends the
    // text is added too; the size test stands first to keep text[i] in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isWhiteSpace(text[i].unicode());
        if (!blank && start < 0)
            start = i;
        if (blank && start >= 0) {
            words.append(text.sliced(start, i - start));
            start = -1;
        }
    }
    return words.join(u' ');
}

}  // namespace

// Renders on the calling thread. `stopped` is asked before each top-level block, not within one,
// and a stopped rendering returns an Output whose text is null. When block i spends the budget,
// what it kept back is already in m_plainRest, so renderPlainRest starts from i + 1.
DocumentRenderer::Output DocumentRenderer::render(const Blocks& blocks, const QMap<QString, QString>& frontMatter,
                                                  const std::optional<URL>& base, const Theme& theme, double zoom,
                                                  const std::function<bool()>& stopped, qint64 budget)
{
    DocumentRenderer renderer(base, zoom, theme, budget);
    const Blocks placed = placeRightMarginImage(blocks, frontMatter);
    BlockContext context;
    context.color = theme.text;
    context.spacing = zoom * numberOf(theme.setting(Element::paragraph, QStringLiteral("margin-bottom"))).value_or(14);
    for (size_t i = 0; i < placed.size(); ++i) {
        if (stopped && stopped())
            return {};
        renderer.renderBlock(placed[i], context);
        if (renderer.m_budget.isSpent()) {
            renderer.renderPlainRest(placed, i + 1, context);
            break;
        }
        renderer.writeFinished();
    }
    // finish() must run before anchors(): it writes the paragraphs still held, and only then does
    // m_textStarts have an entry for each anchor's paragraph.
    std::shared_ptr<QTextDocument> text = renderer.finish();
    return {std::move(text), renderer.anchors()};
}

namespace {

// About how many lines a block takes, counted no further than `budget`.
double estimatedLines(const Block& block, double budget);

// Once the sum passes `budget` the rest is not counted, so a result above it says too many and not
// how many.
double estimatedLines(const Blocks& blocks, double budget)
{
    double lines = 0;
    for (const Block& block : blocks) {
        lines += estimatedLines(block, budget - lines);
        if (lines > budget)
            break;
    }
    return lines;
}

double estimatedLines(const Block& block, double budget)
{
    // A line of body text holds about this many characters.
    constexpr double charactersPerLine = 90;
    switch (block.kind()) {
    case Block::Kind::heading:
        return 2;
    case Block::Kind::paragraph:
        // 200 characters give 1 + floor(200 / 90) = 3 lines, and an empty paragraph still counts
        // 1.
        return 1 + std::floor(double(Inline::plainText(block.as<Block::Paragraph>()->inlines).size()) / charactersPerLine);
    case Block::Kind::codeBlock:
        return 1 + double(block.as<Block::CodeBlock>()->code.count(u'\n'));  // a line feed ends each line
    case Block::Kind::blockQuote:
        return estimatedLines(block.as<Block::BlockQuote>()->blocks, budget);
    case Block::Kind::list: {
        double lines = 0;
        for (const ListItem& item : block.as<Block::List>()->items) {
            lines += std::max(1.0, estimatedLines(item.blocks, budget - lines));
            if (lines > budget)
                break;
        }
        return lines;
    }
    case Block::Kind::table:
        return 2 + double(block.as<Table>()->rows.size());
    case Block::Kind::thematicBreak:
        return 1;
    }
    return 1;
}

// `block`, a bullet list, cut after the items whose estimated lines fill
// `lines` (one item at least); none where it is no bullet list or all of it
// fits.
std::optional<Block> listCutAt(const Block& block, double lines)
{
    // An ordered list is not cut: renderList sets the text column by the widest marker, and
    // without the later items it could come out narrower than on the whole page.
    const auto* list = block.as<Block::List>();
    if (!list || list->kind.isOrdered())
        return std::nullopt;
    double taken = 0;
    auto end = list->items.begin();
    // The limit is tested before an item is added, so the item that crosses it is taken. With
    // `lines` 3 and items of 2 lines, the sum goes 0, 2, 4 and two items are taken.
    while (end != list->items.end() && (end == list->items.begin() || taken <= lines))
        taken += std::max(1.0, estimatedLines((end++)->blocks, lines - taken));
    if (end == list->items.end())
        return std::nullopt;
    return Block(Block::List{list->kind, list->tight, std::pmr::vector<ListItem>(list->items.begin(), end)});
}

}  // namespace

// Counts lines block by block. At the block that passes firstScreenLines it notes the blocks so
// far, with that block cut if it is a bullet list; it goes on counting and returns them only once
// the page passes wholeAtOnceLines. None means the page is rendered in one go, either because it
// is short enough or because the first part would be all of it.
std::optional<Blocks> DocumentRenderer::firstScreen(const Blocks& blocks)
{
    double lines = 0;
    std::optional<Blocks> first;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const double before = lines;
        lines += estimatedLines(blocks[i], wholeAtOnceLines - lines);
        if (!first && lines > firstScreenLines) {
            first = Blocks(blocks.begin(), blocks.begin() + qsizetype(i));
            const std::optional<Block> cut = listCutAt(blocks[i], firstScreenLines - before);
            first->push_back(cut.value_or(blocks[i]));
            // The crossing block is the last and goes in uncut: the first part would be the whole
            // page, and a second rendering would repeat it.
            if (!cut && i + 1 == blocks.size())
                return std::nullopt;
        }
        if (lines > wholeAtOnceLines)
            return first;
    }
    return std::nullopt;
}

// A short page comes back complete, with a default-made future. A longer one comes back as its
// start, marked incomplete and rendered on this thread, while the future gives the whole page,
// that start included, so the two overlap.
DocumentRenderer::Parts DocumentRenderer::renderInParts(Blocks blocks, QMap<QString, QString> frontMatter,
                                                        std::optional<URL> base, Theme theme, double zoom,
                                                        QThread* owner)
{
    const std::optional<Blocks> first = firstScreen(blocks);
    if (!first)
        return {render(blocks, frontMatter, base, theme, zoom), {}};
    // The first blocks render as the start of the whole page: the picture
    // that front matter puts beside the first paragraph, the anchors of
    // headings and the text offsets come out the same.
    Output start = render(*first, frontMatter, base, theme, zoom);
    start.complete = false;
    // The arguments are moved into the task here, which is why the start is rendered above and not
    // after.
    QFuture<Output> whole = QtConcurrent::run(&pageThreads(),
        [blocks = std::move(blocks), frontMatter = std::move(frontMatter), base = std::move(base),
         theme = std::move(theme), zoom, owner](QPromise<Output>& promise) {
            // A cancelled rendering leaves `text` null, so the test below must come before
            // moveToThread uses it.
            Output output = render(blocks, frontMatter, base, theme, zoom, [&promise] { return promise.isCanceled(); });
            if (promise.isCanceled())
                return;
            // The document lives in the worker's thread, the only one that can hand it over; it
            // has to move before the result is published, as the receiver may use it at once.
            output.text->moveToThread(owner);
            promise.addResult(std::move(output));
        });
    return {std::move(start), std::move(whole)};
}

// m_depth is 1 while a top-level block renders and higher inside quotes and list items. Lists,
// tables and long code compare it with 1 before they write early: deeper down, an enclosing list
// item still holds an index into m_out and has a marker to add, and an enclosing quote has its
// spacing to raise.
void DocumentRenderer::renderBlock(const Block& block, const BlockContext& context)
{
    ++m_depth;
    renderBlockOfKind(block, context);
    --m_depth;
}

void DocumentRenderer::renderBlockOfKind(const Block& block, const BlockContext& context)
{
    // A quote does not stop at a spent budget itself; its remaining blocks each come here and are
    // kept as plain text, in order.
    if (m_budget.isSpent()) {
        keepPlain(Blocks{block});
        return;
    }
    switch (block.kind()) {
    case Block::Kind::heading:
        renderHeading(*block.as<Block::Heading>(), context);
        break;
    case Block::Kind::paragraph:
        renderParagraph(block.as<Block::Paragraph>()->inlines, context);
        break;
    case Block::Kind::blockQuote:
        renderQuote(*block.as<Block::BlockQuote>(), context);
        break;
    case Block::Kind::list:
        renderList(*block.as<Block::List>(), context);
        break;
    case Block::Kind::codeBlock:
        renderCodeBlock(*block.as<Block::CodeBlock>(), context);
        break;
    case Block::Kind::thematicBreak:
        renderRule(context);
        break;
    case Block::Kind::table:
        renderTable(*block.as<Table>(), context);
        break;
    }
}

// Fonts and settings

DocumentRenderer::DocumentRenderer(std::optional<URL> base, double zoom, const Theme& theme, qint64 budget)
    : m_base(std::move(base)),
      m_zoom(zoom),
      m_theme(theme),
      m_sharedTheme(std::make_shared<const Theme>(theme)),
      m_bodyFonts{theme.font(std::nullopt, false, zoom * 16, QFont::Normal),
                  theme.font(std::nullopt, true, zoom * 16, QFont::Normal)},
      m_paragraphAlignment(Theme::alignment(theme.setting(Element::paragraph, QStringLiteral("text-align")))),
      m_budget(budget)
{
    m_paragraphBase.setTextIndent(0);
    m_paragraphBase.setRightMargin(0);
    m_paragraphBase.setLineHeight(m_zoom * m_theme.lineSpacing(), QTextBlockFormat::LineDistanceHeight);
    if (m_theme.glow) {
        QColor shadow = m_theme.resolved(m_theme.text);
        shadow.setAlphaF(0.55f);
        m_glow.setProperty(TextProperty::shadowColor, shadow);
        m_glow.setProperty(TextProperty::shadowBlur, m_zoom * 5);
    }
    m_document = std::shared_ptr<QTextDocument>(new QTextDocument, deletePageText);
    // No undo history is kept of the many insertions; the edit block opened below also holds back
    // the document's change signals until finish() ends it.
    m_document->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(m_document.get());
    m_cursor.beginEditBlock();
}

QFont DocumentRenderer::bodyFont(bool italic) const
{
    return m_bodyFonts[italic ? 1 : 0];
}

// Levels outside 1 to 6 take the nearest font: 0 gives heading 1 and 9 gives heading 6. The sum
// needs the heading slots to follow heading1 in order in FontSlot.
QFont DocumentRenderer::headingFont(long long level) const
{
    return font(FontSlot(int(FontSlot::heading1) + int(std::clamp(level, 1LL, 6LL)) - 1));
}

QFont DocumentRenderer::captionFont() const
{
    return font(FontSlot::caption);
}

QFont DocumentRenderer::codeFont(QFont::Weight weight) const
{
    return font(weight >= QFont::DemiBold ? FontSlot::boldCode : FontSlot::code);
}

QFont DocumentRenderer::font(FontSlot slot) const
{
    // Each font is looked up once per rendering: the theme's lookup writes
    // and hashes a key, and a page asks for the same few thousands of times.
    std::optional<QFont>& kept = m_fonts[size_t(slot)];
    if (!kept)
        kept = makeFont(slot);
    return *kept;
}

QFont DocumentRenderer::makeFont(FontSlot slot) const
{
    switch (slot) {
    case FontSlot::caption:
        return m_theme.font(std::nullopt, isItalic(m_theme.setting(Element::caption, QStringLiteral("font-style"))),
                            std::round(m_zoom * 13.6), QFont::Normal);
    case FontSlot::code:
        return m_theme.codeFont(Element::codeBlock, m_zoom * 13, QFont::Normal);
    case FontSlot::boldCode:
        return m_theme.codeFont(Element::codeBlock, m_zoom * 13, QFont::DemiBold);
    case FontSlot::marker:
        return m_theme.digitFont(16 * m_zoom, QFont::Normal);
    case FontSlot::cell:
        return m_theme.digitFont(15 * m_zoom, QFont::Normal);
    case FontSlot::headerCell:
        return m_theme.digitFont(15 * m_zoom, QFont::DemiBold);
    default:
        break;
    }
    // Slots that reach this point must be the six headings. Another slot without a case of its own
    // would index `sizes` out of range.
    const long long level = int(slot) - int(FontSlot::heading1) + 1;
    static constexpr std::array<double, 6> sizes{32, 25, 20, 17, 15, 15};
    const double base = sizes[size_t(level - 1)];
    const double scale = m_theme.textScale;
    // A base above 16 is damped once the text scale passes 1.5. At zoom 1, heading 1 asks for 32
    // up to that scale, and for 16 + 16 * 1.5 / 2 = 28 at scale 2. Levels 5 and 6, at 15, stay as
    // they are, and the 0.1 test keeps the division away from a zero scale.
    const double size = base > 16 && scale > 0.1 ? m_zoom * (16 + (base - 16) * std::min(scale, 1.5) / scale)
                                                 : m_zoom * base;
    return m_theme.headingFont(level, size);
}

double DocumentRenderer::hyphenation() const
{
    return m_theme.textScale > 1.5 ? 0.3 : 0;
}

// Formats are made once for each set of arguments and kept. The doubles are compared by their
// bits, so the key holds exact values, and 0.0 and -0.0 are two entries. Callers receive a copy
// and may change it, as renderCode does with the right margin, without touching the kept one.
QTextBlockFormat DocumentRenderer::paragraphFormat(Qt::Alignment alignment, bool hyphenates, double indent,
                                                   double before, double after)
{
    const auto bits = [](double value) { return std::bit_cast<quint64>(value); };
    auto [kept, made] = m_paragraphFormats.try_emplace(
        {int(alignment), hyphenates, bits(indent), bits(before), bits(after)}, m_paragraphBase);
    if (made) {
        QTextBlockFormat& format = kept->second;
        format.setAlignment(alignment);
        format.setProperty(TextProperty::hyphenation, hyphenates ? hyphenation() : 0.0);
        format.setLeftMargin(indent);
        format.setTopMargin(before);
        format.setBottomMargin(after);
    }
    return kept->second;
}

// Widths are kept by marker text, since renderList measures the marker of each item and bullets
// repeat. The metrics are made at the first marker that needs them.
double DocumentRenderer::markerWidth(const QString& marker)
{
    auto kept = m_markerWidths.constFind(marker);
    if (kept == m_markerWidths.constEnd()) {
        if (!m_markerMetrics)
            m_markerMetrics.emplace(font(FontSlot::marker));
        kept = m_markerWidths.insert(marker, m_markerMetrics->horizontalAdvance(marker));
    }
    return *kept;
}

AttributedText DocumentRenderer::inlineText(const Inlines& inlines, const QFont& font, const ThemeColor& color,
                                            QString* rest)
{
    const InlineRenderer renderer{m_base,    font,       color,    m_theme, m_zoom, m_macros,
                                  m_formats, m_formulas, m_budget, rest};
    AttributedText text;
    renderer.render(inlines, {}, text);
    return text;
}

// The block paragraph step

std::shared_ptr<BlockDecoration> DocumentRenderer::decoration(BlockDecoration::Kind kind, const BlockContext& context,
                                                              bool hasInlineCode) const
{
    // Makes a new object at each call, as later steps write into it: linkQuoteBars sets the bars
    // shared with its neighbours and renderListItem the task. Paragraphs share a decoration only
    // where a caller passes on the same pointer.
    auto decoration = std::make_shared<BlockDecoration>(std::move(kind), context.indent, context.bars, m_zoom, m_sharedTheme);
    decoration->group = context.group;
    decoration->hasInlineCode = hasInlineCode;
    return decoration;
}

void DocumentRenderer::appendParagraph(AttributedText text, const QTextBlockFormat& format,
                                       BlockDecoration::Kind kind, const BlockContext& context)
{
    // The paragraph that spends the budget still comes; the rest is plain.
    m_budget.charge(PageBudget::Piece::paragraph);
    auto made = decoration(std::move(kind), context, text.hasProperty(TextProperty::inlineCode));
    pushParagraph(std::move(text), format, std::move(made));
}

void DocumentRenderer::Paragraph::takeCode(CodePieces::Piece piece, const QTextCharFormat& base)
{
    text = AttributedText(piece.text, base);
    // endFormat looks at the piece's colours, so it is read before they are moved out below.
    endFormat = piece.endFormat(base);
    laidOverFormats = std::move(piece.colours);
}

void DocumentRenderer::pushParagraph(AttributedText text, const QTextBlockFormat& format,
                                     std::shared_ptr<BlockDecoration> decoration)
{
    // The end format is taken before the text is moved. The initialiser after it goes by position;
    // renderCode fills its entries for code pieces the same way, so a new field has to be added in
    // both.
    const QTextCharFormat end = endFormat(text);
    m_out.push_back({std::move(text), format, end, std::move(decoration), nullptr, 0, nullptr, 0, {}});
}

// An empty paragraph has no run to ask, so it takes the body font, which gives its line a height.
QTextCharFormat DocumentRenderer::endFormat(const AttributedText& text)
{
    return text.isEmpty() ? m_formats.fontFormat(bodyFont()) : text.lastFormat();
}

// The margins for the first, the inner and the last piece of one paragraph cut in several. With a
// top margin of 12, a bottom margin of 26 and a line distance of 2, they are 12 and 2, 0 and 2, 0
// and 26: the gap at a cut equals the distance between two lines, so the cut does not stand out.
std::array<QTextBlockFormat, 3> DocumentRenderer::pieceFormats(const QTextBlockFormat& format)
{
    QTextBlockFormat first = format;
    first.setBottomMargin(format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : 0);
    QTextBlockFormat inner = first;
    inner.setTopMargin(0);
    QTextBlockFormat last = format;
    last.setTopMargin(0);
    return {first, inner, last};
}

// For two pieces or more. A single piece would count as the first and lose its bottom margin,
// which is why callers handle that case apart.
const QTextBlockFormat& DocumentRenderer::pieceFormat(const std::array<QTextBlockFormat, 3>& formats, size_t piece,
                                                      size_t count)
{
    return piece == 0 ? formats[0] : piece + 1 == count ? formats[2] : formats[1];
}

void DocumentRenderer::appendLines(AttributedText text, const QTextBlockFormat& format,
                                   BlockDecoration::Kind kind, const BlockContext& context)
{
    const bool hasInlineCode = text.hasProperty(TextProperty::inlineCode);
    std::vector<AttributedText> pieces = std::move(text).splitLines(maxPieceLines, maxPieceCharacters);
    if (pieces.size() == 1) {
        appendParagraph(std::move(pieces.front()), format, std::move(kind), context);
        return;
    }
    // The flag was read from the whole text before it was moved away, so inline code in one piece
    // marks them all. linkQuoteBars skips neighbours that share an object.
    const auto shared = decoration(std::move(kind), context, hasInlineCode);
    const std::array<QTextBlockFormat, 3> formats = pieceFormats(format);
    for (size_t i = 0; i < pieces.size(); ++i) {
        m_budget.charge(PageBudget::Piece::paragraph);
        pushParagraph(std::move(pieces[i]), pieceFormat(formats, i, pieces.size()), shared);
    }
}

// Gives the last paragraph of a quote or list the spacing of what surrounds it. It raises and does
// not lower: the last item of a tight list goes from 4 to 14 where the list's context asks for 14,
// while a larger margin stays. A container that added no paragraph leaves the one before it alone.
void DocumentRenderer::raiseSpacing(size_t paragraphsBefore, double spacing)
{
    if (paragraphCount() == paragraphsBefore)
        return;
    QTextBlockFormat& format = m_out.back().format;
    format.setBottomMargin(std::max(format.bottomMargin(), spacing));
}

// Headings

DocumentRenderer::HeadingStyle& DocumentRenderer::headingStyle(long long level)
{
    // Levels are clamped as in headingFont. The style is returned by reference because
    // markedFormat adds to the list it keeps.
    std::optional<HeadingStyle>& kept = m_headingStyles[size_t(std::clamp(level, 1LL, 6LL) - 1)];
    if (kept)
        return *kept;
    const auto setting = [&](const QString& key) { return m_theme.headingSetting(level, key); };
    const double border = Theme::border(setting(QStringLiteral("border-bottom")), m_theme.separator, 1).width;
    QTextCharFormat mark;
    mark.setProperty(TextProperty::markdownHeading, int(level));
    kept = HeadingStyle{Theme::color(setting(QStringLiteral("color"))),
                        border > 0 ? BlockDecoration::Kind(BlockDecoration::Underline{level}) : BlockDecoration::Plain{},
                        Theme::alignment(setting(QStringLiteral("text-align"))),
                        m_zoom * numberOf(setting(QStringLiteral("margin-top"))).value_or(8),
                        m_zoom * numberOf(setting(QStringLiteral("margin-bottom"))).value_or(10),
                        mark,
                        {}};
    return *kept;
}

QTextCharFormat DocumentRenderer::HeadingStyle::markedFormat(const QTextCharFormat& format)
{
    // Most headings are written in one or two formats; a few more are kept.
    constexpr size_t keptFormats = 8;
    for (const auto& [plain, withLevel] : marked)
        if (plain == format)
            return withLevel;
    QTextCharFormat made = format;
    made.merge(level);
    if (marked.size() < keptFormats)
        marked.emplace_back(format, made);
    return made;
}

void DocumentRenderer::renderHeading(const Block::Heading& heading, const BlockContext& context)
{
    const QString slug = MarkdownDocument::headingSlug(Inline::plainText(heading.inlines));
    // The first heading with a slug keeps the anchor; later ones with the same slug do not replace
    // it. paragraphCount() is read before the heading is appended, so it is the index this
    // paragraph will have in m_textStarts.
    if (!m_anchorParagraphs.contains(slug))
        m_anchorParagraphs.insert(slug, paragraphCount());
    HeadingStyle& style = headingStyle(heading.level);
    // A theme colour for the level comes first; without one, level 6 falls back to the secondary
    // colour and the others to the colour of their surroundings.
    const ThemeColor color = style.color.value_or(heading.level == 6 ? m_theme.secondary : context.color);
    AttributedText text = inlineText(heading.inlines, headingFont(heading.level), color);
    text.replaceFormats([&style](const QTextCharFormat& format) { return style.markedFormat(format); });
    const QTextBlockFormat format = paragraphFormat(style.alignment, true, context.indent, style.before, style.after);
    appendParagraph(std::move(text), format, style.kind, context);
}

// Paragraphs

void DocumentRenderer::renderParagraph(const Inlines& inlines, const BlockContext& context)
{
    // A paragraph without display formulas is its own one segment, read in
    // place rather than copied.
    const bool whole = std::none_of(inlines.begin(), inlines.end(), isDisplayMath);
    // With display formulas inside, each segment becomes a paragraph of its own in the document;
    // the loop below treats both cases alike through `given`.
    const std::vector<Inlines> segments = whole ? std::vector<Inlines>() : paragraphSegments(inlines);
    const size_t count = whole ? 1 : segments.size();
    // Past the budget the paragraph goes on in the plain text, on a line of its own.
    const qsizetype restBefore = m_plainRest.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_budget.isSpent()) {
            for (size_t rest = i; rest < count; ++rest)
                m_plainRest += Inline::plainText(whole ? inlines : segments[rest]);
            break;
        }
        const double spacing = i + 1 == count ? context.spacing : m_zoom * 6;
        const Inlines& given = whole ? inlines : segments[i];
        if (given.size() == 1 && isDisplayMath(given.front())) {
            renderDisplayMath(given.front().as<Inline::Math>()->tex, context, spacing);
            continue;
        }
        // Only the start of an unindented paragraph can float a picture. When it does, the
        // paragraph is already appended; when not, the segment goes through the usual steps.
        if (i == 0 && context.indent == 0 && floatLeadingPicture(given, context, bodyFont(context.italic), spacing))
            continue;
        const std::optional<Inlines> picture = mediaLinkAsPicture(given);
        const Inlines& segment = picture ? *picture : given;
        // pictureCount gives none for mixed text and 0 for blanks, and both come out false here.
        // In a list or quote the indent is not 0, so pictures there are neither centred nor
        // captioned.
        const bool isPictureParagraph = context.indent == 0 && pictureCount(segment).value_or(0) > 0;
        const std::optional<QString> caption =
            isPictureParagraph ? pictureCaption(segment) : std::optional<QString>();
        AttributedText text = inlineText(segment, bodyFont(context.italic), context.color, &m_plainRest);
        if (text.isEmpty() && m_budget.isSpent())
            break;
        const Qt::Alignment alignment = isPictureParagraph ? Qt::Alignment(Qt::AlignHCenter) : m_paragraphAlignment;
        // With a caption the picture keeps 4 below it, times the zoom, and the caption takes over
        // the full spacing.
        const QTextBlockFormat format =
            paragraphFormat(alignment, true, context.indent, 0, caption ? m_zoom * 4 : spacing);
        appendParagraph(std::move(text), format, BlockDecoration::Plain{}, context);
        if (caption)
            renderCaption(*caption, context, spacing);
    }
    // The remainder is closed with a line feed only where this paragraph added to it; otherwise
    // each paragraph that fitted would leave a blank line.
    if (m_plainRest.size() > restBefore)
        m_plainRest += u'\n';
}

// True when it has appended the paragraph itself. That takes a picture as the very first span, not
// inside a link, that is no video, and after it something other than blanks and breaks. The
// paragraph then holds the picture's character, a line separator and the remaining text.
bool DocumentRenderer::floatLeadingPicture(const Inlines& inlines, const BlockContext& context, const QFont& font,
                                           double spacing)
{
    const auto* image = inlines.empty() ? nullptr : inlines.front().as<Inline::Image>();
    if (!image || pictureCount(inlines).value_or(0) > 0)
        return false;
    if (const std::optional<URL> url = URL::parse(image->source); url && isVideoURL(*url))
        return false;
    auto rest = std::find_if(inlines.begin() + 1, inlines.end(), [](const Inline& span) {
        return !isWhiteSpaceText(span) && span.kind() != Inline::Kind::softBreak
            && span.kind() != Inline::Kind::lineBreak;
    });
    if (rest == inlines.end())
        return false;
    // Blank texts and breaks between the picture and the rest are left out here, and white space
    // that opens the rest is cut below, so that the line after the picture starts with content.
    Inlines restInlines(rest, inlines.end());
    if (const auto* text = restInlines.front().as<Inline::Text>()) {
        qsizetype start = 0;
        while (start < text->text.size() && isWhiteSpace(text->text[start].unicode()))
            ++start;
        restInlines.front() = Inline::text(text->text.sliced(start));
    }
    const AttributedText picture = inlineText({inlines.front()}, font, context.color);
    const QTextCharFormat pictureFormat = picture.isEmpty() ? QTextCharFormat() : picture.runs().front().format;
    const auto attachment =
        pictureFormat.property(TextProperty::attachment).value<std::shared_ptr<const RemoteImageAttachment>>();
    // An empty result has no attachment either, so the first test keeps runs().front() from being
    // asked of it.
    if (!attachment || picture.runs().front().text.front() != QChar::ObjectReplacementCharacter)
        return false;

    // The floated copy of the attachment replaces the inline one.
    RemoteImageAttachment floated = *attachment;
    // The attachment is shared and const, so the flag is set on a copy.
    floated.floated = true;
    const auto floatedAttachment = std::make_shared<const RemoteImageAttachment>(std::move(floated));
    QTextCharFormat floatedFormat = pictureFormat;
    floatedFormat.setProperty(TextProperty::attachment, QVariant::fromValue(floatedAttachment));
    AttributedText text(QString(QChar::ObjectReplacementCharacter), floatedFormat);
    const QTextCharFormat separator = m_formats.coloredFormat(font, m_theme.resolved(context.color));
    text.append(QString(QChar::LineSeparator), separator);
    text.append(inlineText(restInlines, font, context.color));
    const QTextBlockFormat format = paragraphFormat(m_paragraphAlignment, true, context.indent, 0, spacing);
    appendParagraph(std::move(text), format, BlockDecoration::Plain{}, context);
    // appendParagraph does not write to the document, so the paragraph just made is still
    // m_out.back().
    m_out.back().floatPicture = std::make_shared<FloatPicture>(floatedAttachment, m_zoom * 16);
    return true;
}

void DocumentRenderer::renderCaption(const QString& caption, const BlockContext& context, double spacing)
{
    QTextCharFormat format = m_formats.fontFormat(captionFont());
    format.setForeground(m_theme.resolved(
        Theme::color(m_theme.setting(Element::caption, QStringLiteral("color"))).value_or(m_theme.secondary)));
    format.setProperty(TextProperty::pictureCaption, true);
    const std::optional<Value> align = m_theme.setting(Element::caption, QStringLiteral("text-align"));
    const Qt::Alignment alignment = align ? Theme::alignment(align) : Qt::Alignment(Qt::AlignHCenter);
    appendParagraph(AttributedText(caption, format), paragraphFormat(alignment, true, context.indent, 0, spacing),
                    BlockDecoration::Plain{}, context);
}

bool DocumentRenderer::isPicturesOnly(const Inlines& inlines)
{
    return pictureCount(inlines).has_value();
}

// Turns a paragraph that is just a link to a video into a picture span. Blank texts beside the
// link are ignored, but a second span of another kind, a line break included, rules it out, as do
// a picture inside the link and a file: address. A description equal to the destination is
// dropped, since it would only repeat the address.
std::optional<Inlines> DocumentRenderer::mediaLinkAsPicture(const Inlines& inlines)
{
    const Inline* only = nullptr;
    for (const Inline& span : inlines) {
        if (isWhiteSpaceText(span))
            continue;
        if (only)
            return std::nullopt;
        only = &span;
    }
    const auto* link = only ? only->as<Inline::Link>() : nullptr;
    if (!link)
        return std::nullopt;
    const std::optional<URL> url = URL::parse(link->destination);
    if (!url || !isVideoURL(*url) || lowercased(link->destination).startsWith(u"file:"))
        return std::nullopt;
    QString alt;
    for (const Inline& child : link->children) {
        if (child.kind() == Inline::Kind::image)
            return std::nullopt;
        if (const auto* text = child.as<Inline::Text>())
            alt += text->text;
    }
    if (alt == link->destination)
        alt.clear();
    return Inlines{Inline(Inline::Image{link->destination, link->title, alt})};
}

// Puts the front matter's picture and a space before the first top-level paragraph that is neither
// pictures alone nor a video link; floatLeadingPicture then treats it like a picture written
// there. Paragraphs inside lists and quotes are not looked at, and a page without a fitting
// paragraph goes without the picture.
Blocks DocumentRenderer::placeRightMarginImage(const Blocks& blocks, const QMap<QString, QString>& frontMatter)
{
    const QString picture = frontMatter.value(QStringLiteral("rightMarginImage"));
    if (picture.isEmpty() || blocks.empty())
        return blocks;
    Blocks placed = blocks;
    for (Block& block : placed) {
        const auto* paragraph = block.as<Block::Paragraph>();
        if (!paragraph || pictureCount(paragraph->inlines).value_or(0) > 0 || mediaLinkAsPicture(paragraph->inlines))
            continue;
        Inlines inlines{Inline(Inline::Image{picture, std::nullopt, QString()}), Inline::text(QStringLiteral(" "))};
        inlines.insert(inlines.end(), paragraph->inlines.begin(), paragraph->inlines.end());
        // `paragraph` points into `block`, so its inlines are copied out before the block is
        // replaced.
        block = Block(Block::Paragraph{std::move(inlines)});
        break;
    }
    return placed;
}

// Cuts at display formulas: "a", formula, "b" gives three segments, the formula alone in its own.
// Text between is trimmed by closeSegment, and where nothing is left, as between two formulas in a
// row, no segment is made.
std::vector<Inlines> DocumentRenderer::paragraphSegments(const Inlines& inlines)
{
    if (std::none_of(inlines.begin(), inlines.end(), isDisplayMath))
        return {inlines};
    std::vector<Inlines> segments;
    Inlines run;
    const auto close = [&] {
        Inlines closed = closeSegment(std::move(run));
        if (!closed.empty())
            segments.push_back(std::move(closed));
        // A moved-from vector is valid but its content is unspecified, so it is emptied before the
        // next run.
        run.clear();
    };
    for (const Inline& span : inlines) {
        if (isDisplayMath(span)) {
            close();
            segments.push_back({span});
        } else {
            run.push_back(span);
        }
    }
    close();
    return segments;
}

std::optional<QString> DocumentRenderer::pictureCaption(const Inlines& segment)
{
    std::vector<const Inline::Image*> pictures;
    collectPictures(segment, pictures);
    if (pictures.size() != 1)
        return std::nullopt;
    if (const auto url = URL::parse(pictures.front()->source); url && isVideoURL(*url))
        return std::nullopt;
    return captionText(pictures.front()->alt, pictures.front()->source);
}

// Returns the description with its white space tidied, or none where it would tell a reader
// nothing: a stock word such as "image", an address, a file name, or the words of the picture's
// own file name.
std::optional<QString> DocumentRenderer::captionText(const QString& alt, const QString& source)
{
    static const QStringList meaningless{
        QStringLiteral("image"), QStringLiteral("img"), QStringLiteral("picture"), QStringLiteral("pic"),
        QStringLiteral("photo"), QStringLiteral("photograph"), QStringLiteral("screenshot"),
        QStringLiteral("screen shot"), QStringLiteral("screen-shot"), QStringLiteral("alt"),
        QStringLiteral("alt text"), QStringLiteral("untitled"), QStringLiteral("figure"), QStringLiteral("fig"),
        QStringLiteral("icon"), QStringLiteral("logo"), QStringLiteral("banner"), QStringLiteral("thumbnail"),
        QStringLiteral("graphic"), QStringLiteral("illustration"), QStringLiteral("diagram"), QStringLiteral("chart"),
    };
    static const QStringList pictureExtensions{
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("svg"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("avif"), QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp"),
        QStringLiteral("ico"),
    };
    const QString caption = normalizedWhiteSpace(alt);
    if (caption.isEmpty())
        return std::nullopt;
    const QString lower = lowercased(caption);
    if (meaningless.contains(lower) || startsWithSchemeAddress(lower) || lower.startsWith(u"data:"))
        return std::nullopt;
    // "IMG_2041.png" is one word with a picture's extension and is dropped; "Version 2.0" has a
    // space and stays.
    if (!caption.contains(u' ') && caption.contains(u'.')
        && pictureExtensions.contains(lower.sliced(lower.lastIndexOf(u'.') + 1)))
        return std::nullopt;
    const std::optional<URL> url = URL::parse(source);
    if (!url)
        return caption;
    QString name = url->path.sliced(url->path.lastIndexOf(u'/') + 1);
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name.truncate(dot);
    // A path that ends in "lake%20view_2.jpg" becomes "lake view_2" here and "lake view 2" below;
    // the description "Lake view-2" gives the same words, so it is no caption.
    const QByteArray decoded = QByteArray::fromPercentEncoding(name.toUtf8());
    const QString fileWords = joinedWords(lowercased(decodeUTF8(std::string_view(decoded.data(), size_t(decoded.size())))));
    if (fileWords == joinedWords(lower))
        return std::nullopt;
    return caption;
}

// Quotes, rules, tables

void DocumentRenderer::renderQuote(const Block::BlockQuote& quote, const BlockContext& context)
{
    BlockContext inner;
    inner.bars = context.bars;
    // Positions add up with nesting. At zoom 1 a quote at indent 0 has its bar at 2 and its text
    // at 20; a quote inside it keeps that bar, adds one at 22 and has its text at 40.
    inner.bars.push_back(context.indent + m_zoom * 2);
    inner.indent = context.indent + m_zoom * 20;
    inner.color = Theme::color(m_theme.setting(Element::quote, QStringLiteral("color"))).value_or(m_theme.secondary);
    inner.spacing = m_zoom * 10;
    inner.group = std::make_shared<const BlockGroup>(BlockGroup::Quote{}, context.group);
    inner.italic = isItalic(m_theme.setting(Element::quote, QStringLiteral("font-style")));
    const size_t before = paragraphCount();
    for (const Block& block : quote.blocks)
        renderBlock(block, inner);
    raiseSpacing(before, context.spacing);
}

void DocumentRenderer::renderRule(const BlockContext& context)
{
    // The zero-width space is the whole text of a rule; CopiedText relies on it to copy the rule
    // as "---".
    QTextCharFormat format = m_formats.fontFormat(bodyFont());
    appendParagraph(AttributedText(QString(QChar(0x200B)), format),
                    paragraphFormat(Qt::AlignLeft, false, context.indent, m_zoom * 6, context.spacing + m_zoom * 6),
                    BlockDecoration::Rule{}, context);
}

namespace {

Qt::Alignment columnAlignment(Table::Alignment alignment)
{
    switch (alignment) {
    case Table::Alignment::center:
        return Qt::AlignHCenter;
    case Table::Alignment::right:
        return Qt::AlignRight;
    case Table::Alignment::natural:
    case Table::Alignment::left:
        break;
    }
    return Qt::AlignLeading;
}

}  // namespace

// Goes over the rows several times: charge them, render their cells, measure them, then append the
// rows. The column widths in the geometry depend on all the cells, so no row can be appended
// before the last cell is measured.
void DocumentRenderer::renderTable(const Table& table, const BlockContext& context)
{
    const QFont regular = font(FontSlot::cell);
    const QFont semibold = font(FontSlot::headerCell);
    std::vector<const Table::Row*> rows{&table.header};
    for (const Table::Row& row : table.rows)
        rows.push_back(&row);

    const size_t columns = table.alignments.size();
    // Rows past the budget come as plain text after the page's rich text.
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row costs one paragraph and one cell for each column. The first row refused ends the
        // loop, so the rows kept are an unbroken start of the table, and the header may be the one
        // refused.
        if (!m_budget.charge(PageBudget::Piece::paragraph) || !m_budget.charge(PageBudget::Piece::cell, qint64(columns))) {
            for (size_t rest = i; rest < rows.size(); ++rest)
                keepPlain(*rows[rest]);
            rows.resize(i);
            break;
        }
    }
    if (rows.empty())
        return;
    std::vector<double> natural(columns, 0);
    std::vector<double> minimum(columns, 0);
    std::vector<std::vector<AttributedText>> cells(rows.size());
    std::vector<std::vector<double>> cellNatural(rows.size());
    CellMeasure::Pieces measuring(m_cells);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t column = 0; column < rows[i]->size(); ++column)
            cells[i].push_back(inlineText((*rows[i])[column], i == 0 ? semibold : regular, context.color));
        for (const AttributedText& cell : cells[i])
            measuring.add(cell);
    }
    // The widths are read back as one flat list in the order the cells were added, which is why
    // the loops below run over rows and columns in that same order with a single index.
    const std::vector<CellWidths> cellWidths = measuring.finish();
    for (size_t i = 0, at = 0; i < rows.size(); ++i) {
        for (size_t column = 0; column < cells[i].size(); ++column) {
            const CellWidths& widths = cellWidths[at++];
            cellNatural[i].push_back(widths.natural);
            // Cells past the number of alignments, if a row has them, are rendered and measured
            // but do not widen a column.
            if (column < columns) {
                natural[column] = std::max(natural[column], widths.natural);
                minimum[column] = std::max(minimum[column], widths.minimum);
            }
        }
    }
    std::vector<Qt::Alignment> alignments;
    for (Table::Alignment alignment : table.alignments)
        alignments.push_back(columnAlignment(alignment));
    const auto geometry = std::make_shared<const TableGeometry>(std::move(alignments), std::move(natural),
                                                                std::move(minimum), m_zoom, int(rows.size()),
                                                                context.indent == 0);
    // The rows between the first and the last share one style.
    const auto rowFormat = [&](double before, double after) {
        QTextBlockFormat format = paragraphFormat(Qt::AlignLeading, false, context.indent, before, after);
        format.setLineHeight(m_zoom * 2, QTextBlockFormat::LineDistanceHeight);
        return format;
    };
    // At zoom 1 the rows have 7 below them, and the last has 8 and the surrounding spacing. In a
    // table of a header alone the header is also the last row and takes that margin.
    const QTextBlockFormat header = rowFormat(m_zoom * 6, rows.size() == 1 ? m_zoom * 8 + context.spacing : m_zoom * 7);
    const QTextBlockFormat inner = rowFormat(0, m_zoom * 7);
    const QTextBlockFormat last = rowFormat(0, m_zoom * 8 + context.spacing);
    for (size_t i = 0; i < rows.size(); ++i) {
        renderTableRow(std::move(cells[i]), geometry, int(i), std::move(cellNatural[i]), i == 0 ? semibold : regular,
                       i == 0 ? header : i + 1 == rows.size() ? last : inner, context);
        // A table at the top of the page writes its rows as they are made,
        // as a list writes its items.
        if (m_depth == 1)
            writeFinished();
    }
}

void DocumentRenderer::renderTableRow(std::vector<AttributedText> cells,
                                      const std::shared_ptr<const TableGeometry>& geometry, int index,
                                      std::vector<double> cellNatural, const QFont& font,
                                      const QTextBlockFormat& format, const BlockContext& context)
{
    const QTextCharFormat separator = m_formats.coloredFormat(font, m_theme.resolved(context.color));
    const QString lineSeparator(QChar::LineSeparator);
    AttributedText text;
    std::vector<int> cellStarts;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text.append(lineSeparator, separator);
        // The start is noted after the separator: cells "ab" and "c" make "ab", separator, "c",
        // with starts 0 and 3.
        cellStarts.push_back(int(text.length()));
        text.append(std::exchange(cells[i], {}));
    }
    // Two cells have a separator between them, so just a row of one empty cell, or of none, comes
    // here; the space gives it a run to show.
    if (text.isEmpty()) {
        const QTextCharFormat space = m_formats.coloredFormat(this->font(FontSlot::cell), m_theme.resolved(context.color));
        text.append(QStringLiteral(" "), space);
    }
    auto row = std::make_shared<TableRow>(geometry, index, std::move(cellStarts), std::move(cellNatural));
    // The row was charged with its cells.
    auto made = decoration(BlockDecoration::TableRow{std::move(row)}, context, text.hasProperty(TextProperty::inlineCode));
    pushParagraph(std::move(text), format, std::move(made));
}

// Lists

QString DocumentRenderer::listMarkerText(const ListKind& kind, qsizetype index, const BlockGroup* enclosing)
{
    if (const auto* ordered = std::get_if<ListKind::Ordered>(&kind.value))
        return QString::number(ordered->start + index) + ordered->delimiter;
    // Bullets follow how many lists enclose this one, quotes between them not counted: none gives
    // the first sign, one the second, two the third, and three the first again. `enclosing` is the
    // group around the list; its own group would count one too many.
    int lists = 0;
    if (enclosing)
        for (const BlockGroup* group : enclosing->chain())
            lists += std::holds_alternative<BlockGroup::List>(group->kind) ? 1 : 0;
    static const std::array<QString, 3> bullets{QStringLiteral("\u2022"), QStringLiteral("\u25E6"),
                                                QStringLiteral("\u25AA\uFE0E")};
    return bullets[size_t(lists % 3)];
}

void DocumentRenderer::renderList(const Block::List& list, const BlockContext& context)
{
    constexpr double gap = 8;
    constexpr double leastColumn = 30;
    const auto group = std::make_shared<const BlockGroup>(
        BlockGroup::List{list.kind.isOrdered(), int(list.items.size())}, context.group);
    double widest = 0;
    // The markers are measured first, as all items share one column. At zoom 1 a marker 10 wide
    // needs 18 and gets the least column of 30; one 26.5 wide needs 34.5, rounded up to 35. A
    // task's box is not measured; its item counts with the list's own marker.
    for (size_t i = 0; i < list.items.size(); ++i)
        widest = std::max(widest, markerWidth(listMarkerText(list.kind, qsizetype(i), context.group.get())));
    const double step = std::max(leastColumn * m_zoom, std::ceil(gap * m_zoom + widest));
    BlockContext listContext = context;
    listContext.group = group;
    const size_t before = paragraphCount();
    ListItems shared;
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (m_budget.isSpent()) {
            for (size_t rest = i; rest < list.items.size(); ++rest)
                keepPlain(list.items[rest].blocks);
            break;
        }
        renderListItem(list.items[i], listMarkerText(list.kind, qsizetype(i), context.group.get()), list.tight,
                       listContext, step, shared);
        // A list at the top of the page writes its items as they are
        // finished, so that a list of many items does not wait whole as
        // paragraphs; nothing but its last paragraph changes after.
        if (m_depth == 1)
            writeFinished();
    }
    raiseSpacing(before, context.spacing);
}

// Renders the item's blocks as paragraphs first and then fits the marker to the first of them: its
// text, its indent with tab stops, and its decoration. `shared` keeps what the items of one list
// have in common, so that items alike use equal formats and one decoration.
void DocumentRenderer::renderListItem(const ListItem& item, const QString& listMarker, bool tight,
                                      const BlockContext& listContext, double step, ListItems& shared)
{
    // Ordered lists give each item a marker of its own; a few are kept.
    constexpr size_t keptPerList = 4;
    constexpr double gap = 8;
    static const QString checkedBox(QChar(0x2611));
    static const QString uncheckedBox(QChar(0x2610));
    const QString& marker = item.checked ? (*item.checked ? checkedBox : uncheckedBox) : listMarker;
    const auto kept = std::find_if(shared.kinds.begin(), shared.kinds.end(), [&](const ListItemKind& kind) {
        const auto& group = std::get<BlockGroup::Item>(kind.group->kind);
        return group.marker == marker && group.task == item.checked;
    });
    const bool known = kept != shared.kinds.end();
    const ListItemKind made = known ? ListItemKind() : listItemKind(marker, item.checked, listContext);
    // Only this list's items change `shared` (a nested list keeps kinds of
    // its own), so `kind` and `keptKind` stay valid while the item's blocks render.
    const ListItemKind& kind = known ? *kept : made;
    ListItemKind* keptKind = known ? &*kept : nullptr;
    if (!known && shared.kinds.size() < keptPerList) {
        shared.kinds.push_back(made);
        keptKind = &shared.kinds.back();
    }
    BlockContext itemContext = listContext;
    itemContext.group = kind.group;
    itemContext.indent = listContext.indent + step;
    itemContext.spacing = m_zoom * (tight ? 4 : 12);
    // The index stays right while the blocks render, as nothing is written out of m_out below the
    // top level, and the item's blocks are at least one level down.
    const qsizetype start = qsizetype(m_out.size());
    // An item that opens with a code block, quote, list, rule or table has no text paragraph to
    // carry the marker, and neither has one without blocks; an empty paragraph goes in front to
    // hold it.
    const bool startsWithText = !item.blocks.empty()
        && (item.blocks.front().kind() == Block::Kind::heading || item.blocks.front().kind() == Block::Kind::paragraph);
    if (!startsWithText)
        appendParagraph({}, paragraphFormat(Qt::AlignLeft, false, itemContext.indent, 0, itemContext.spacing),
                        BlockDecoration::Plain{}, itemContext);
    for (const Block& block : item.blocks)
        renderBlock(block, itemContext);
    if (qsizetype(m_out.size()) == start)
        return;

    Paragraph& first = m_out[size_t(start)];
    first.markerLength = kind.marker.length();
    const AttributedText::Run& markerRun = kind.marker.runs().front();
    const QList<QTextLayout::FormatRange> overlay
        = first.text.isEmpty() ? QList<QTextLayout::FormatRange>() : markerOverlay(first.text.runs().front(), markerRun, shared);
    // A paragraph of text has no formats laid over it yet.
    if (!overlay.isEmpty() && first.laidOverFormats.isEmpty()) {
        // The marker goes in with the text's own format, so that both can enter the document as
        // one run, and its colour is laid over by the layout. Otherwise it becomes a run of its
        // own.
        first.text.prependApart(markerRun.text, first.text.runs().front().format);
        first.laidOverFormats = overlay;
    } else {
        first.text.prepend(kind.marker);
    }
    // The marker hangs in the indent, right-aligned at a tab stop `gap` before the text.
    const auto format = std::find_if(shared.formats.begin(), shared.formats.end(),
                                     [&](const auto& kept) { return kept.first == first.format; });
    if (format != shared.formats.end()) {
        first.format = format->second;
    } else {
        // Kept as the key before the edits below: an item whose first paragraph has the same
        // format takes the edited one as it is.
        const QTextBlockFormat paragraph = first.format;
        const double contentIndent = itemContext.indent;
        first.format.setLeftMargin(contentIndent);
        // At zoom 1, with the list at indent 0 and a step of 30, the left margin is 30, the first
        // line starts 30 to the left of it, and the tab stops are at 22 and 30: the marker ends at
        // 22 and the text begins at 30.
        first.format.setTextIndent(listContext.indent - contentIndent);
        first.format.setTabPositions({QTextOption::Tab(contentIndent - gap * m_zoom, QTextOption::RightTab),
                                      QTextOption::Tab(contentIndent, QTextOption::LeftTab)});
        if (shared.formats.size() < keptPerList)
            shared.formats.emplace_back(paragraph, first.format);
    }
    // A plain first paragraph outside quotes and without inline code is
    // decorated alike in every item of a kind: the first such item's
    // decoration serves them all.
    const BlockDecoration& own = *first.decoration;
    // No bars is a condition because linkQuoteBars writes into a decoration the bars shared with
    // its neighbours; without bars these are empty for each item, so one object can stand for all.
    const bool alike = std::holds_alternative<BlockDecoration::Plain>(own.kind) && own.bars.empty()
        && !own.hasInlineCode && own.group == kind.group;
    if (keptKind && alike && keptKind->decoration) {
        first.decoration = keptKind->decoration;
        return;
    }
    // Set before the decoration is kept, so the items that reuse it above return with the right
    // task.
    first.decoration->task = item.checked;
    if (keptKind && alike)
        keptKind->decoration = first.decoration;
}

// An overlay is given only where marker and text differ in nothing but colour. Runs that are links
// or stand for objects have none; neither do formats that are equal already or differ in more,
// such as a heading's. Empty answers are kept as well, so the next item with the same formats is
// answered from the list.
QList<QTextLayout::FormatRange> DocumentRenderer::markerOverlay(const AttributedText::Run& run,
                                                                const AttributedText::Run& marker, ListItems& shared)
{
    // A list's items are written in a few formats; a few answers are kept.
    constexpr size_t keptCarriers = 8;
    if (!run.link.isEmpty() || run.format.objectType() != QTextFormat::NoObject)
        return {};
    for (const ListItems::Carrier& carrier : shared.carriers)
        if (carrier.markerLength == marker.text.size() && carrier.marker == marker.format && carrier.text == run.format)
            return carrier.overlay;
    QTextCharFormat recoloured = run.format;
    recoloured.setForeground(marker.format.foreground());
    // Formats alike join in one run without any laid over.
    QList<QTextLayout::FormatRange> overlay;
    if (recoloured == marker.format && run.format != marker.format)
        overlay.push_back({0, int(marker.text.size()), marker.format});
    if (shared.carriers.size() < keptCarriers)
        shared.carriers.push_back({marker.format, marker.text.size(), run.format, overlay});
    return overlay;
}

DocumentRenderer::ListItemKind DocumentRenderer::listItemKind(const QString& marker, std::optional<bool> checked,
                                                             const BlockContext& listContext)
{
    // A task's marker character is kept invisible: its box is painted in its place.
    const ThemeColor color = checked
        ? ThemeColor(Qt::transparent)
        : Theme::color(m_theme.setting(Element::list, QStringLiteral("marker"))).value_or(m_theme.secondary);
    const QTextCharFormat format = m_formats.coloredFormat(font(FontSlot::marker), m_theme.resolved(color));
    // The first tab takes the marker to the right-aligned stop and the second takes the text to
    // the left-aligned one; both stops are set in renderListItem. For a bullet of one character
    // this text is three long, which is the length the overlay covers.
    return {std::make_shared<const BlockGroup>(BlockGroup::Item{marker, checked}, listContext.group),
            AttributedText(u'\t' + marker + u'\t', format), nullptr};
}

// Code, formulas and SVG

void DocumentRenderer::renderCodeBlock(const Block::CodeBlock& code, const BlockContext& context)
{
    const QString language = lowercased(code.language.value_or(QString()));
    // A math block whose TeX cannot be laid out falls back to an ordinary code block, as does an
    // svg block that gives no picture.
    if (language == u"math") {
        const QString tex = codeLines(code);
        // The trial runs on a copy of the page's macros, so that the formula's
        // definitions are charged to the page once, by the real layout.
        MathMacros trial = m_macros;
        try {
            layoutFormula(tex, true, trial, bodyFont().pointSizeF() / fontPointsPerPagePixel * 1.1);
        } catch (const MathError&) {
            renderCode(code, context);
            return;
        }
        renderDisplayMath(tex, context, context.spacing);
        return;
    }
    if (language == u"svg") {
        const QString svg = codeLines(code);
        if (const auto address = svgDataURL(svg)) {
            renderSVG(svg, *address, context);
            return;
        }
    }
    renderCode(code, context);
}

void DocumentRenderer::renderCode(const Block::CodeBlock& code, const BlockContext& context)
{
    QString text = codeLines(code);
    if (text.isEmpty())
        text = QStringLiteral(" ");
    // The pairs go first: with line feeds replaced before them, each carriage return would stay
    // behind at the end of its line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QChar::LineSeparator);

    const QFont regular = codeFont();
    const QFont keyword = codeFont(QFont::DemiBold);
    const QTextCharFormat base = m_formats.coloredFormat(
        regular, m_theme.resolved(Theme::color(m_theme.setting(Element::codeBlock, QStringLiteral("color"))).value_or(m_theme.text)));
    QTextBlockFormat format = paragraphFormat(Qt::AlignLeft, false, context.indent + m_zoom * 14, m_zoom * 12,
                                              m_zoom * 12 + context.spacing);
    format.setRightMargin(m_zoom * 14);
    format.setLineHeight(m_zoom * 2, QTextBlockFormat::LineDistanceHeight);
    const BlockDecoration::Code kind{code.language};
    const std::optional<Syntax::Language> language = Syntax::languageNamed(code.language);
    if (!language) {
        appendLines(AttributedText(text, base), format, kind, context);
        return;
    }
    // Each kind's format is made once a rendering: its colour is a theme
    // setting looked up by name.
    if (!m_codeKindFormats) {
        m_codeKindFormats.emplace();
        for (size_t i = 0; i < m_codeKindFormats->size(); ++i) {
            const auto token = Syntax::Kind(i);
            (*m_codeKindFormats)[i] = m_formats.coloredFormat(token == Syntax::Kind::keyword ? keyword : regular,
                                                              m_theme.resolved(Syntax::kindColor(token, m_theme)));
        }
    }
    const CodePieces::Colouring colouring{text, *language, base, *m_codeKindFormats};
    std::vector<CodePieces::Range> ranges = CodePieces::ranges(text, maxPieceLines, maxPieceCharacters);
    if (ranges.size() == 1) {
        CodePieces::Piece piece = CodePieces::whole(colouring, m_budget);
        // appendParagraph charges the paragraph and makes its decoration from the text in the base
        // format; takeCode then sets that text again with its colours and end format.
        appendParagraph(AttributedText(piece.text, base), format, kind, context);
        m_out.back().takeCode(std::move(piece), base);
        return;
    }
    // The pieces are coloured on a worker thread, charged to the budget
    // there, and hold no inline code.
    const auto shared = decoration(kind, context, false);
    const std::array<QTextBlockFormat, 3> formats = pieceFormats(format);
    // The worker charges a copy of the budget, which replaces m_budget below. Nothing may be
    // charged to m_budget in between, as that would be lost.
    const auto pieces = std::make_shared<CodePieces>(colouring, std::move(ranges), m_budget);
    // Each paragraph goes in without text or end format and remembers its piece's number;
    // writeParagraph fetches the piece when its turn comes. The shared pointer in each of them
    // keeps the worker's object alive until the last is written.
    for (size_t i = 0; i < pieces->size(); ++i)
        m_out.push_back({{}, pieceFormat(formats, i, pieces->size()), {}, shared, nullptr, 0, pieces, i, {}});
    // At the top level nothing changes a paragraph written before: the
    // pieces go into the document as they come, while the next are made.
    if (m_depth == 1)
        writeFinished();
    // This waits for the last piece, so rendering goes on only once the tokens are charged.
    m_budget = pieces->budget();
    for (size_t i = 0; i < pieces->size(); ++i)
        m_budget.charge(PageBudget::Piece::paragraph);
}

void DocumentRenderer::renderDisplayMath(const QString& tex, const BlockContext& context, double spacing)
{
    const ThemeColor color = Theme::color(m_theme.setting(Element::maths, QStringLiteral("color"))).value_or(context.color);
    const QTextCharFormat base = m_formats.coloredFormat(bodyFont(), m_theme.resolved(color));
    const FormulaCache::Key formula{tex, true, base, color};
    // Charged before it is laid out: a formula past the budget costs no layout here, and its TeX
    // goes to the plain text.
    if (!m_formulas.charge(formula, m_macros, m_budget)) {
        m_plainRest += tex + u'\n';
        return;
    }
    AttributedText text = m_formulas.text(formula, m_macros, [&] {
        return buildMathAttachment(tex, true, bodyFont(), color, m_theme, base, m_macros, m_formats);
    });
    appendParagraph(std::move(text),
                    paragraphFormat(Qt::AlignHCenter, false, context.indent, m_zoom * 6, spacing),
                    BlockDecoration::Plain{}, context);
}

void DocumentRenderer::renderSVG(const QString& code, const QString& dataURL, const BlockContext& context)
{
    static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)<\\/title>"));
    const QRegularExpressionMatch match = title.match(code);
    const QString alt = match.hasMatch() ? match.captured(1) : QStringLiteral("SVG");
    AttributedText text =
        inlineText({Inline(Inline::Image{dataURL, std::nullopt, alt})}, bodyFont(), context.color);
    appendParagraph(std::move(text), paragraphFormat(Qt::AlignHCenter, false, context.indent, 0, context.spacing),
                    BlockDecoration::Plain{}, context);
}

std::optional<QString> svgDataURL(const QString& code)
{
    constexpr qsizetype maxSVGBytes = 4 * 1024 * 1024;  // a page's own picture; larger ones are someone's mistake
    // The limit is on UTF-8 bytes, 4,194,304 of them, not on characters. This and the search for
    // an opening tag come before the call of inlineSVG, so text that fails them is not parsed.
    // None sends the block back to be shown as code.
    const QByteArray bytes = code.toUtf8();
    if (bytes.size() > maxSVGBytes || !code.contains(QStringLiteral("<svg")))
        return std::nullopt;
    const std::shared_ptr<const InlineSVG> picture = inlineSVG(bytes);
    if (!picture)
        return std::nullopt;
    return picture->text;
}

// Past the budget

void DocumentRenderer::keepPlain(const Blocks& blocks)
{
    m_plainRest += blocksPlainText(blocks);
}

void DocumentRenderer::keepPlain(const Table::Row& row)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            m_plainRest += u'\t';
        m_plainRest += Inline::plainText(row[i]);
    }
    m_plainRest += u'\n';
}

QString DocumentRenderer::plainRestNotice()
{
    return QCoreApplication::translate("DocumentRenderer",
                                       "This page is too large to show whole. The rest of it follows as plain text.");
}

// Comes after the block that spent the budget. It adds the blocks from `from` to what m_plainRest
// holds, appends the notice and then the text. Both are appended though the budget is spent, as
// appendParagraph and appendLines charge it without stopping at a refusal.
void DocumentRenderer::renderPlainRest(const Blocks& blocks, size_t from, const BlockContext& context)
{
    for (size_t i = from; i < blocks.size(); ++i)
        keepPlain(Blocks{blocks[i]});
    QTextCharFormat notice = m_formats.coloredFormat(captionFont(), m_theme.resolved(m_theme.secondary));
    appendParagraph(AttributedText(plainRestNotice(), notice),
                    paragraphFormat(m_paragraphAlignment, true, 0, m_zoom * 12, context.spacing),
                    BlockDecoration::Plain{}, context);
    QString text = std::exchange(m_plainRest, QString());
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    // As line separators, the line feeds no longer end paragraphs: the rest is one text, which
    // appendLines cuts into pieces of limited size.
    text.replace(u'\n', QChar::LineSeparator);
    const QTextCharFormat plain = m_formats.coloredFormat(bodyFont(), m_theme.resolved(context.color));
    appendLines(AttributedText(text, plain), paragraphFormat(Qt::AlignLeft, false, 0, 0, context.spacing),
                BlockDecoration::Plain{}, context);
}

// Finishing

void DocumentRenderer::linkQuoteBars(size_t count)
{
    // Tells neighbours which quote bars they have in common: bars {2} above {2, 22} share 2 alone.
    // The positions are compared exactly, which works because nested contexts copy them unchanged.
    // The pair formed with the first paragraph that stays in m_out is included, since the one
    // above it is about to be written.
    for (size_t i = 0; i < count && i + 1 < m_out.size(); ++i) {
        BlockDecoration* above = m_out[i].decoration.get();
        BlockDecoration* below = m_out[i + 1].decoration.get();
        if (above == below)
            continue;
        QSet<double> shared;
        for (double bar : below->bars)
            if (std::find(above->bars.begin(), above->bars.end(), bar) != above->bars.end())
                shared.insert(bar);
        above->barsBelow = shared;
        below->barsAbove = shared;
    }
}

QHash<QString, int> DocumentRenderer::anchors() const
{
    QHash<QString, int> anchors;
    anchors.reserve(m_anchorParagraphs.size());
    // An anchor's paragraph number, noted when its heading was appended, becomes here a character
    // position in the document.
    for (auto anchor = m_anchorParagraphs.begin(); anchor != m_anchorParagraphs.end(); ++anchor)
        anchors.insert(anchor.key(), m_textStarts[anchor.value()]);
    return anchors;
}

namespace {

// Whether inserting `text` would end a block within it, as a line end or
// the marks of a frame's edges (U+FDD0, U+FDD1) do.
bool endsBlocks(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0)
            || c == QChar(0xfdd1);
    });
}

}  // namespace

// Merging adds the two shadow properties and leaves the others as they are. It is applied when
// writing, so that joinsWritten compares formats without it.
QTextCharFormat DocumentRenderer::glowing(const QTextCharFormat& given) const
{
    if (!m_theme.glow)
        return given;
    QTextCharFormat format = given;
    format.merge(m_glow);
    return format;
}

void DocumentRenderer::write(size_t count)
{
    // The bars are linked while the decorations are still in m_out; the loop moves each paragraph
    // out.
    linkQuoteBars(count);
    for (size_t i = 0; i < count; ++i)
        writeParagraph(std::exchange(m_out[i], {}));
    m_out.erase(m_out.begin(), m_out.begin() + qsizetype(count));
}

// Whether the paragraph can be inserted as more text after the one written before, without an
// insertBlock of its own. It needs the same block format, the same end format and all its runs in
// that format, because a block made by a separator in inserted text takes these from the block
// before. A character that ends blocks would add a block without data, so it rules this out. A
// paragraph without runs can pass.
bool DocumentRenderer::joinsWritten(const Paragraph& paragraph) const
{
    const std::vector<AttributedText::Run>& runs = paragraph.text.runs();
    return !m_textStarts.empty() && paragraph.format == m_writtenFormat && paragraph.endFormat == m_writtenEnd
        && std::all_of(runs.begin(), runs.end(), [&](const AttributedText::Run& run) {
               return run.format == paragraph.endFormat && !endsBlocks(run.text);
           });
}

void DocumentRenderer::writeParagraph(Paragraph paragraph)
{
    // Waits until the worker has made this piece. It comes first since the length, the formats and
    // the join test below all need the text.
    if (paragraph.pending)
        paragraph.takeCode(paragraph.pending->take(paragraph.pendingPiece), paragraph.pending->base());
    if (m_theme.glow)
        for (QTextLayout::FormatRange& colour : paragraph.laidOverFormats)
            colour.format = glowing(colour.format);
    // Both are asked before m_textStarts grows, as an empty m_textStarts is what marks the first
    // paragraph.
    const bool joins = joinsWritten(paragraph);
    const bool first = m_textStarts.empty();
    // A heading begins after the list marker in front of it.
    m_textStarts.push_back(int(m_written + paragraph.markerLength));
    // The 1 is the separator between paragraphs: after a first paragraph of 5 characters the
    // second starts at 6.
    m_written += paragraph.text.length() + 1;
    std::vector<LinkSpan> links;
    int at = 0;
    for (const AttributedText::Run& run : paragraph.text.runs()) {
        if (!run.link.isEmpty())
            appendLinkSpan(links, at, int(run.text.size()), run.link);
        at += int(run.text.size());
    }
    const auto* row = std::get_if<BlockDecoration::TableRow>(&paragraph.decoration->kind);
    auto data = std::make_unique<BlockData>(std::move(paragraph.decoration), row ? row->row : nullptr,
                                            std::move(paragraph.floatPicture), std::move(paragraph.laidOverFormats),
                                            std::move(links));
    if (joins) {
        // The separator goes first, so each stretch of m_joined opens a new block and ends without
        // one. The data waits in m_joinedData until the blocks exist.
        m_joined += QChar::ParagraphSeparator;
        for (const AttributedText::Run& run : paragraph.text.runs())
            m_joined += run.text;
        m_joinedData.push_back(std::move(data));
        if (m_joinedData.size() == maxJoinedParagraphs)
            writeJoined();
        return;
    }
    // What was joined belongs before this paragraph. Writing it also leaves m_joined empty, and
    // the loop below uses it as its buffer.
    writeJoined();
    const QTextCharFormat end = glowing(paragraph.endFormat);
    if (first) {
        // A new document already has one empty block; the first paragraph takes it, where
        // insertBlock would leave a blank one above.
        m_cursor.setBlockFormat(paragraph.format);
        m_cursor.setBlockCharFormat(end);
    } else {
        m_cursor.insertBlock(paragraph.format, end);
    }
    const std::vector<AttributedText::Run>& runs = paragraph.text.runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        const AttributedText::Run& run = runs[r];
        // Runs of one format (a list marker and its item's text, links
        // side by side) go in as one: the document would join them, at
        // the cost of an insertion each.
        m_joined += run.text;
        if (r + 1 < runs.size() && runs[r + 1].format == run.format)
            continue;
        m_cursor.insertText(m_joined, glowing(run.format));
        m_joined.resize(0);
    }
    // Paragraphs are only appended: the cursor's block is the last,
    // found without searching the blocks for the cursor's position.
    m_document->lastBlock().setUserData(data.release());
    // Kept to compare with the next paragraph. A joined paragraph has equal formats, so it need
    // not set them.
    m_writtenFormat = std::move(paragraph.format);
    m_writtenEnd = std::move(paragraph.endFormat);
}

void DocumentRenderer::writeJoined()
{
    if (m_joinedData.empty())
        return;
    // The block is looked up before the insertion, and the new ones follow it. m_joined has as
    // many separators as m_joinedData has entries, since joinsWritten lets no other block ends in,
    // so each new block gets its own data in order.
    QTextBlock block = m_document->lastBlock();
    m_cursor.insertText(m_joined, glowing(m_writtenEnd));
    m_joined.resize(0);
    for (std::unique_ptr<BlockData>& data : m_joinedData) {
        block = block.next();
        block.setUserData(data.release());
    }
    m_joinedData.clear();
}

void DocumentRenderer::writeFinished()
{
    // The last paragraph stays back: raiseSpacing may still widen its bottom margin, and
    // linkQuoteBars needs it beside the next one.
    if (m_out.size() > 1)
        write(m_out.size() - 1);
}

std::shared_ptr<QTextDocument> DocumentRenderer::finish()
{
    // Order matters: write() may leave paragraphs waiting in m_joined, and these must go in before
    // the edit block is closed.
    write(m_out.size());
    writeJoined();
    m_cursor.endEditBlock();
    // The cursor lets go of the document, which may then move to another thread. m_document is
    // moved out below, so the renderer can write no more after this.
    m_cursor = QTextCursor();
    return std::move(m_document);
}

}  // namespace verrin
