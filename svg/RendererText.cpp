// Text layout: the characters of a text element and its tspan, a, tref
// and textPath descendants gathered into runs with their own styles,
// positions, rotations, baseline shifts and bidirectional embeddings; each
// run shaped as one line; lines placed in chunks with text-anchor and
// textLength, or letter by letter in vertical writing.

#include "svg/Renderer.h"
#include "svg/TextRuns.h"

#include "svg/Length.h"
#include "svg/Numbers.h"
#include "svg/Words.h"

#include "base/shaping/SystemFonts.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Characters gathered per text element.
constexpr int maxCharacters = 20'000;
// Values read from each x, y, dx, dy and rotate list.
constexpr qsizetype maxListValues = 20'000;

// Ends the embedding or override whose opening character makeLine puts before a run.
constexpr QChar popDirectionalFormatting(0x202C);

// The extended grapheme clusters of `text`.
std::vector<QString> graphemes(const QString& text)
{
    std::vector<QString> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at position 0 and returns -1 past the last boundary, so each step yields
    // the text between two neighbouring boundaries. A letter and its combining accent come out as
    // one piece.
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (end > start)
            clusters.push_back(text.sliced(start, end - start));
        start = end;
    }
    return clusters;
}

// Returns the clusters that remain after white space handling. `lastWasSpace` is carried from one
// piece of text to the next, so "a " followed by " b" in a tspan keeps one space between them.
// Without `preserve`, line breaks vanish instead of becoming spaces: "a", a line break and "b"
// give "ab".
std::vector<QString> collapseWhiteSpace(const QString& text, bool preserve, bool& lastWasSpace)
{
    std::vector<QString> kept;
    for (QString c : graphemes(text)) {
        if (preserve) {
            // Each break or tab turns into one space; a carriage return with its line feed is one
            // cluster and so gives one space, not two.
            if (c == u"\n" || c == u"\r" || c == u"\t" || c == u"\r\n")
                c = QStringLiteral(" ");
            kept.push_back(c);
            continue;
        }
        if (c == u"\n" || c == u"\r" || c == u"\r\n")
            continue;
        if (c == u"\t")
            c = QStringLiteral(" ");
        if (c == u" " && lastWasSpace)
            continue;
        lastWasSpace = c == u" ";
        kept.push_back(c);
    }
    // Nothing is dropped in this mode, so the flag is needed only by the text that follows. An
    // empty piece leaves it as it was.
    if (preserve && !kept.empty())
        lastWasSpace = kept.back() == u" ";
    return kept;
}

// Positive values raise the text. At a font size of 20, sub gives -4 and super 6.8. Percentages
// refer to the font size, and text that is not a length gives 0.
double baselineShift(const Style& style)
{
    if (!style.baselineShift || *style.baselineShift == u"baseline")
        return 0;
    const QString& text = *style.baselineShift;
    if (text == u"sub")
        return -0.2 * style.fontSize;
    if (text == u"super")
        return 0.34 * style.fontSize;
    const std::optional<Length> length = Length::parse(text);
    return length ? length->resolved(style.fontSize, style.fontSize) : 0;
}

// Tells by code point whether a character stands upright in vertical text, for example the Hangul
// syllables from U+AC00. drawVerticalText uses it when the style does not decide, and also to
// choose how far to advance.
bool isUprightCharacter(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x30FF)
        || (c >= 0x3100 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// A fill or stroke that stands for a context paint becomes black or none:
// text has no context of its own.
void resetContextPaints(Style& style)
{
    const auto isContext = [](const Paint& paint) {
        return paint.kind() == Paint::Kind::contextFill || paint.kind() == Paint::Kind::contextStroke;
    };
    if (isContext(style.fill))
        style.fill = Paint::color({0, 0, 0, 1});
    if (isContext(style.stroke))
        style.stroke = Paint::none();
}

}  // namespace

namespace {

// Chooses which of the four lists positionValue reads.
enum class List { x, y, dx, dy };

// The text of `element` and its descendants in document order, at most
// `left` characters (UTF-16 units), which it counts down.
void collectText(const Element& element, qsizetype& left, QString& into)
{
    for (const Element::Content& entry : element.content()) {
        // Checked before each entry, so the recursion stops as soon as the shared count is used
        // up.
        if (left <= 0)
            return;
        if (entry.isText()) {
            const QString piece = entry.text.first(std::min(entry.text.size(), left));
            into += piece;
            left -= piece.size();
        } else {
            collectText(element.children()[size_t(entry.child)], left, into);
        }
    }
}

std::optional<double> positionValue(List which, int index, const std::vector<Renderer::Positions>& stack);

}  // namespace

// Resolves the list to user units once for the element. Entries that are not lengths are skipped
// and later ones move up, so "10 foo 30" gives 10 and 30. A missing attribute gives an empty list,
// which collectRuns takes as no list.
std::vector<double> Renderer::positionList(QStringView name, bool horizontal, const Element& element,
                                           const Style& style) const
{
    std::vector<double> values;
    const std::optional<QString> text = element.attribute(name);
    if (!text)
        return values;
    const double side = horizontal ? viewport.width() : viewport.height();
    const std::vector<QStringView> tokens = splitAtCommasAndSpaces(*text);
    for (size_t i = 0; i < tokens.size() && qsizetype(i) < maxListValues; ++i)
        if (const std::optional<Length> length = Length::parse(tokens[i]))
            values.push_back(length->resolved(side, style.fontSize));
    return values;
}

namespace {

// Looks from the innermost element outwards and takes the first list that reaches the character.
// If a text has x = "0 10 20" and a tspan starting at character 1 has x = "50", character 1 gets
// 50 and character 2 gets 20 from the text.
std::optional<double> positionValue(List which, int index, const std::vector<Renderer::Positions>& stack)
{
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
        const std::vector<double>& list = which == List::x ? entry->x
            : which == List::y                             ? entry->y
            : which == List::dx                            ? entry->dx
                                                           : entry->dy;
        // Lists count from their element's first character, while `index` counts from the start of
        // the whole text.
        const int at = index - entry->start;
        if (at >= 0 && at < int(list.size()))
            return list[size_t(at)];
    }
    return std::nullopt;
}

// Unlike positions, the last rotation holds for the rest of the element: "10 20" gives character 5
// the value 20. The innermost element with a rotate list therefore decides alone.
std::optional<double> rotationAt(int index, const std::vector<Renderer::Positions>& stack)
{
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
        if (!entry->rotate.empty())
            return entry->rotate[size_t(std::clamp(index - entry->start, 0, int(entry->rotate.size()) - 1))];
    return std::nullopt;
}

}  // namespace

// Walks the element's content in document order and appends to `state.runs`, calling itself for
// nested elements. `state.count` numbers the characters of the whole text, `positions` is a stack
// of the lists of the open elements, and `shift`, `embedding`, `preserve` and `onPath` pass from
// parent to child.
void Renderer::collectRuns(const Element& element, const Style& style, const std::vector<Element>& ancestors,
                           std::vector<Positions>& positions, std::optional<QChar> embedding, bool preserve,
                           std::optional<int> onPath, double shift, Collection& state)
{
    Positions own;
    own.x = positionList(u"x", true, element, style);
    own.y = positionList(u"y", false, element, style);
    own.dx = positionList(u"dx", true, element, style);
    own.dy = positionList(u"dy", false, element, style);
    if (const std::optional<QString> rotate = element.attribute(u"rotate")) {
        own.rotate = numbers(*rotate);
        if (qsizetype(own.rotate.size()) > maxListValues)
            own.rotate.resize(size_t(maxListValues));
    }
    // Set before any of this element's characters are counted, so its lists begin with its first
    // character.
    own.start = state.count;
    const bool pushed = !own.x.empty() || !own.y.empty() || !own.dx.empty() || !own.dy.empty() || !own.rotate.empty();
    if (pushed)
        positions.push_back(std::move(own));
    // Shifts add up through nesting: a super inside another, both at font size 20, lies 13.6 above
    // the line.
    const double total = shift + baselineShift(style);
    // These are the Unicode characters that open an override or an embedding, right to left first.
    // A nested one replaces the inherited one, since a run carries a single opening character.
    if (style.unicodeBidi == u"bidi-override")
        embedding = QChar(style.rightToLeft ? 0x202E : 0x202D);
    else if (style.unicodeBidi == u"embed")
        embedding = QChar(style.rightToLeft ? 0x202B : 0x202A);
    std::vector<Element> inner = ancestors;
    inner.push_back(element);

    // The cascade can bring a context paint back in on each child, so it is reset here for every
    // nested element and not only once for the text.
    const auto childStyle = [&](const Element& child) {
        Style cascaded = Style::cascade(child, style, image->sheet(), inner, budget());
        if (clipping)
            drawAsClip(cascaded);
        resetContextPaints(cascaded);
        return cascaded;
    };
    const auto preserves = [&](const Element& child) {
        const std::optional<QString> space = child.attribute(u"space");
        return space ? *space == u"preserve" : preserve;
    };
    // A child that is not displayed is left out with all its content, so its characters use up no
    // entries of the position lists.
    const auto collectChild = [&](const Element& child, std::optional<int> path) {
        const Style cascaded = childStyle(child);
        if (cascaded.displayed)
            collectRuns(child, cascaded, inner, positions, embedding, preserves(child), path, total, state);
    };

    // Each way out of this function after the push has to call this, or the lists of a finished
    // element would go on applying to the text behind it.
    const auto finish = [&] {
        if (pushed)
            positions.pop_back();
    };
    for (const Element::Content& entry : element.content()) {
        if (!entry.isText()) {
            const Element& child = element.children()[size_t(entry.child)];
            const QString& name = child.name();
            // Elements with other names add no text. A textPath inside a textPath is among them,
            // because `onPath` is already set there.
            if (name == u"tspan" || name == u"a") {
                collectChild(child, onPath);
            } else if (name == u"textPath" && !onPath) {
                // Runs refer to the path by its index, which stays valid while the list grows.
                state.textPaths.push_back(child);
                collectChild(child, int(state.textPaths.size()) - 1);
            } else if (name == u"tref") {
                const std::optional<QString> id = localReference(child.attribute(u"href"));
                const auto found = id ? image->elements().constFind(*id) : image->elements().constEnd();
                if (found == image->elements().constEnd())
                    continue;
                QString text;
                // Limits the copied text to the characters that the whole text may still take.
                qsizetype left = std::max(0, maxCharacters - state.count);
                collectText(*found, left, text);
                if (!budget().charge(text.size())) {
                    finish();
                    return;
                }
                // The text is taken over as if written inside the tref itself, so the tref's own
                // style and positions apply. The copy holds one text entry and no children, so a
                // reference cannot lead back into itself.
                Element::Data data = child.data();
                data.children.clear();
                data.content = {Element::Content{text, -1}};
                collectChild(Element(std::move(data)), onPath);
            }
            continue;
        }
        bool first = true;
        bool previousRotated = false;
        for (const QString& character : collapseWhiteSpace(entry.text, preserve, state.lastWasSpace)) {
            const int index = state.count;
            // The limit is for the whole text element; callers further up meet the same count and
            // stop as well.
            if (index >= maxCharacters) {
                finish();
                return;
            }
            ++state.count;
            std::optional<double> x = positionValue(List::x, index, positions);
            std::optional<double> y = positionValue(List::y, index, positions);
            const double dx = positionValue(List::dx, index, positions).value_or(0);
            const double dy = positionValue(List::dy, index, positions).value_or(0);
            std::optional<double> rotation = rotationAt(index, positions);
            // A rotation of 0 is treated as none, so that such characters can stay together in one
            // run.
            if (rotation == 0.0)
                rotation.reset();
            // Characters are shaped together until one needs a place of its own. For "abc" with x
            // = "0 20" the runs are "a" and "bc". A rotated character stands alone, so the one
            // after it starts a new run too. The first character of each piece also starts one,
            // since the style may have changed.
            if (!first && !x && !y && dx == 0 && dy == 0 && !rotation && !previousRotated && !state.runs.empty()) {
                state.runs.back().text += character;
            } else {
                // Along a path the absolute positions are dropped, while dx and dy remain.
                if (onPath)
                    x = y = std::nullopt;
                state.runs.push_back({character, style, x, y, dx, dy, rotation, total, embedding, onPath});
            }
            previousRotated = rotation.has_value();
            first = false;
        }
    }
    finish();
}

// Gathers the runs, trims the end, shapes each run once for its natural width, fits the widths to
// textLength and then places the lines. Vertical text leaves before the shaping and takes no
// account of textLength.
void Renderer::drawText(const Element& element, const Style& elementStyle, const std::vector<Element>& ancestors)
{
    Style style = elementStyle;
    resetContextPaints(style);
    const std::optional<QChar> embedding =
        style.rightToLeft ? std::optional<QChar>(QChar(0x202B)) : std::nullopt;
    const bool preserve = element.attribute(u"space") == u"preserve";
    Collection state;
    std::vector<Positions> positions;
    // Leaves out the last ancestor, because collectRuns adds the element to the list itself.
    const std::vector<Element> outer(ancestors.begin(), ancestors.end() - (ancestors.empty() ? 0 : 1));
    collectRuns(element, style, outer, positions, embedding, preserve, std::nullopt, 0, state);
    std::vector<Run>& runs = state.runs;
    // The last character may sit in a nested run, so the search goes backwards over empty runs and
    // stops at the first one that has text.
    if (!preserve)
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            if (!run->text.isEmpty()) {
                if (run->text.endsWith(u' '))
                    run->text.chop(1);
                break;
            }
    // Trimming can leave a run empty, and makeLine needs at least one character, because it
    // indexes the last one when there is spacing.
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run& run) { return run.text.isEmpty(); }), runs.end());
    if (runs.empty())
        return;
    if (style.vertical) {
        drawVerticalText(runs);
        return;
    }
    std::vector<ShapedLine> lines;
    std::vector<double> advances;
    double total = 0;
    for (const Run& run : runs) {
        // Measured as a last run with no extra spacing, which gives the natural width that
        // textLength is compared with.
        lines.push_back(makeLine(run, true, 0));
        total += lines.back().width;
        advances.push_back(lines.back().width);
    }
    double scale = 1;
    const std::optional<QString> lengthText = element.attribute(u"textLength");
    const std::optional<Length> wanted = lengthText ? Length::parse(*lengthText) : std::nullopt;
    const double target = wanted ? wanted->resolved(viewport.width(), 16) : 0;
    // A target that is missing, zero or negative leaves the text as it is; a total of 0 would be a
    // division by zero below.
    if (target > 0 && total > 0) {
        if (element.attribute(u"lengthAdjust") == u"spacingAndGlyphs") {
            // Stretches the glyphs along with the gaps: a width of 80 and a target of 100 give a
            // scale of 1.25, which is also passed on to the painting.
            scale = target / total;
            for (double& advance : advances)
                advance *= scale;
        } else {
            qsizetype characters = 0;
            for (const Run& run : runs)
                characters += run.text.size();
            // Five characters have four gaps, so going from 80 to 100 adds 5 to each. Characters
            // are counted in UTF-16 units, the same units makeLine spaces by. A single one has no
            // gap to widen.
            const double extra = characters >= 2 ? (target - total) / double(characters - 1) : 0;
            for (size_t i = 0; i < runs.size(); ++i) {
                // Spacing is part of the shaping, so the lines are made again and their advances
                // replaced.
                lines[i] = makeLine(runs[i], i + 1 == runs.size(), extra);
                advances[i] = lines[i].width;
            }
        }
    }
    placeHorizontally(runs, lines, advances, scale, state);
}

// Shapes one run as a single line. `extraSpacing` comes on top of the style's letter spacing, and
// `lastRun` tells that no gap follows the final character. The run's text must not be empty.
ShapedLine Renderer::makeLine(const Run& run, bool lastRun, double extraSpacing)
{
    const Style& style = run.style;
    QString text = run.text;
    // The opening mark moves the run's characters along by one. The spacing loop starts after it,
    // so neither mark receives any spacing.
    const int lead = run.embedding ? 1 : 0;
    if (run.embedding)
        text = *run.embedding + text + popDirectionalFormatting;
    const double spacing = extraSpacing + style.letterSpacing;
    std::vector<double> kerning;
    if (spacing != 0 || style.wordSpacing != 0) {
        kerning.assign(size_t(text.size()), 0);
        for (qsizetype i = lead; i < lead + run.text.size(); ++i) {
            kerning[size_t(i)] = spacing;
            if (style.wordSpacing != 0 && text[i] == u' ')
                kerning[size_t(i)] += style.wordSpacing;
        }
        // The last character of the text has no gap to stretch, so it keeps only the style's
        // letter spacing; with the extra added, the line would overshoot textLength.
        if (spacing != 0 && lastRun)
            kerning[size_t(lead + run.text.size() - 1)] = style.letterSpacing;
    }
    LineRequest request;
    request.text = text;
    request.face = font(style);
    // Keeps a font size of zero or an enormous one within a range that can be shaped.
    request.size = std::clamp(style.fontSize, 0.1, 10000.0);
    request.spacing = kerning;
    const SystemFonts::Weight weight = style.bold ? SystemFonts::Weight::bold : SystemFonts::Weight::regular;
    const SystemFonts::Slant slant = style.italic ? SystemFonts::Slant::italic : SystemFonts::Slant::upright;
    // Holds copies of weight and slant, so the function does not depend on the style staying
    // alive.
    request.fallback = [weight, slant](char32_t c) { return SystemFonts::covering(c, weight, slant); };
    return shapeLine(request);
}

// Splits the runs into chunks and moves a pen along them. `lines` and `advances` run parallel to
// `runs`. Text on a path is handed over as a group and does not move the pen.
void Renderer::placeHorizontally(const std::vector<Run>& runs, const std::vector<ShapedLine>& lines,
                                 const std::vector<double>& advances, double scale, const Collection& state)
{
    double x = 0;
    double y = 0;
    size_t i = 0;
    while (i < runs.size()) {
        if (runs[i].onPath) {
            size_t end = i + 1;
            // Neighbouring runs on the same path go together, so that each continues along it
            // where the one before ended.
            while (end < runs.size() && runs[end].onPath == runs[i].onPath)
                ++end;
            drawTextOnPath(runs, i, end, lines, advances, state.textPaths[size_t(*runs[i].onPath)], scale);
            i = end;
            continue;
        }
        // A chunk ends where a run sets its own x or y or goes onto a path. The run that opens it
        // may have neither, in which case the pen stays where it was on that axis.
        size_t end = i + 1;
        while (end < runs.size() && !runs[end].x && !runs[end].y && !runs[end].onPath)
            ++end;
        x = runs[i].x.value_or(x);
        y = runs[i].y.value_or(y);
        double length = 0;
        for (size_t k = i; k < end; ++k)
            length += advances[k] + runs[k].dx;
        // The chunk is anchored as a whole, by its first run's style and its full length including
        // dx; anchoring run by run would make the pieces overlap.
        x -= anchorShift(runs[i].style, length);
        for (size_t k = i; k < end; ++k) {
            x += runs[k].dx;
            // A dy stays in the pen and so moves all later runs of the chunk, while the baseline
            // shift below applies to its own run only. Subtracting it raises the text, as y grows
            // downwards.
            y += runs[k].dy;
            // Hidden text is not painted but still takes up its width.
            if (runs[k].style.visible)
                paintLine(lines[k], runs[k].style, runs[k].rotate, x, y - runs[k].shift, advances[k], scale);
            x += advances[k];
        }
        i = end;
    }
}

// Shapes each grapheme as a line of its own, then stacks the letters downwards in chunks. It
// mirrors placeHorizontally with the axes exchanged: dy adds to the length and the anchor moves y.
void Renderer::drawVerticalText(const std::vector<Run>& runs)
{
    struct Letter {
        ShapedLine line;
        // Points into the caller's runs, which have to stay unchanged while the letters are in
        // use.
        const Style* style;
        bool upright;
        double advance;
        std::optional<double> x, y;
        double dx, dy, shift;
    };
    std::vector<Letter> letters;
    for (const Run& run : runs) {
        bool first = true;
        for (const QString& character : graphemes(run.text)) {
            if (!budget().charge(1))
                break;
            Run one = run;
            one.text = character;
            ShapedLine line = makeLine(one, true, 0);
            const char32_t scalar = character.toUcs4().value(0);
            const bool ranged = isUprightCharacter(scalar);
            // The style's choice goes first; without one the character's code point decides.
            const bool upright = run.style.upright.value_or(ranged);
            // An upright character from the ranges takes a full font size, another upright one its
            // own height, and one lying on its side the width of its line.
            double advance = upright ? (ranged ? run.style.fontSize : line.ascent + line.descent) : line.width;
            advance += run.style.letterSpacing;
            // Only the first letter takes the run's position and offsets; repeating them would put
            // every letter at the same place.
            letters.push_back({std::move(line), &run.style, upright, advance, first ? run.x : std::nullopt,
                               first ? run.y : std::nullopt, first ? run.dx : 0, first ? run.dy : 0, run.shift});
            first = false;
        }
    }
    double x = 0;
    double y = 0;
    size_t i = 0;
    while (i < letters.size()) {
        size_t end = i + 1;
        while (end < letters.size() && !letters[end].x && !letters[end].y)
            ++end;
        x = letters[i].x.value_or(x);
        y = letters[i].y.value_or(y);
        double length = 0;
        for (size_t k = i; k < end; ++k)
            length += letters[k].advance + letters[k].dy;
        // For a chunk 90 long that starts at y = 200, middle moves the start up to 155 and end to
        // 110.
        if (letters[i].style->textAnchor == Style::TextAnchor::middle)
            y -= length / 2;
        else if (letters[i].style->textAnchor == Style::TextAnchor::end)
            y -= length;
        for (size_t k = i; k < end; ++k) {
            const Letter& letter = letters[k];
            x += letter.dx;
            y += letter.dy;
            if (letter.style->visible) {
                const double width = letter.line.width;
                // An upright letter is centred on x and within its advance: with an advance of 20,
                // an ascent of 14 and a descent of 4, the spare 2 is halved and the baseline lies
                // at y + 1 + 14. A letter on its side is turned by 90 degrees, so its ascent
                // points right; half of ascent minus descent is taken off x to centre it on the
                // same line. The baseline shift moves both kinds sideways here.
                if (letter.upright)
                    paintLine(letter.line, *letter.style, std::nullopt, x + letter.shift - width / 2,
                              y + letter.line.ascent
                                  + (letter.advance - letter.style->letterSpacing - letter.line.ascent - letter.line.descent) / 2,
                              width, 1);
                else
                    paintLine(letter.line, *letter.style, 90.0, x + letter.shift - (letter.line.ascent - letter.line.descent) / 2,
                              y, width, 1);
            }
            // Outside the visibility test, so that hidden letters keep their space.
            y += letter.advance;
        }
        i = end;
    }
}

}  // namespace verrin::svg
