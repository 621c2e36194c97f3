/*
 * Rewrites an HTML fragment as Markdown in one forward scan, without building a tree. The entry
 * function picks the size limit and heading style from whether an element set was given, and a
 * converter then alternates between the text before a tag and the tag itself. Both append to one
 * output string whose tail is read back to decide on spaces, breaks and escapes, so the order of
 * appends matters. Code spans are gathered aside until they end, and preformatted text and tables
 * are consumed whole. Each table cell goes through a converter of its own. A last pass over the
 * lines removes surplus blank ones.
 */
#include "markdown/MarkdownFromHTML.h"

#include "base/UnicodeText.h"
#include "markdown/HTMLMarkdown.h"

#include <algorithm>
#include <vector>

namespace verrin {

using namespace HTMLMarkdown;

namespace {

// Open emphasis markers kept at once; deeper nesting only moves a counter, so
// thousands of nested "<b>" cost nothing.
constexpr int maxOpenMarkers = 32;

// Both strings are also looked for at the tail of the output, so whatever writes a break or an
// item must use exactly these. The item start ends in a space that belongs to the list syntax,
// which is why code that trims spaces checks for it first.
constexpr QStringView hardBreak = u"  \n";
constexpr QStringView itemStart = u"\n- ";

enum class BlockMode {
    off,  // headings become bold lines (feed entries, table cells)
    on,   // headings become "#" headings (HTML blocks of a page)
};

// Appends `text` to `target` with each run of white space as one space.
void appendCollapsedWhiteSpace(QString& target, QStringView text)
{
    // Each input unit gives at most one output unit, so the target grows to that bound once, is
    // written through a raw pointer and is cut back at the end: "a \n b" reserves 5 units and
    // keeps 3. `text` must not view `target`, whose buffer may move here.
    const qsizetype start = target.size();
    target.resize(start + text.size());
    QChar* out = target.data() + start;
    bool inSpace = false;
    for (QChar c : text) {
        // Every White_Space character lies in the Basic Multilingual Plane.
        if (isWhiteSpace(c.unicode())) {
            if (!inSpace)
                *out++ = u' ';
            inSpace = true;
        } else {
            *out++ = c;
            inSpace = false;
        }
    }
    target.truncate(out - target.constData());
}

QString collapsedWhiteSpace(QStringView text)
{
    QString result;
    appendCollapsedWhiteSpace(result, text);
    return result;
}

// Callers make their fence one backtick longer than this, so that no run inside the code can close
// it: "a``b`c" gives 2, hence a fence of 3.
qsizetype longestBacktickRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::optional<int> headingLevel(QStringView name)
{
    // Only a lower-case "h" matches, and "hr" or "h7" gives no level. For "h3" the result is '3' -
    // '0' = 3.
    if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6')
        return name[1].unicode() - u'0';
    return std::nullopt;
}

// Tag names are compared often and mostly differ in length: decided inline.
bool is(QStringView name, std::u16string_view expected)
{
    return std::u16string_view(name.utf16(), std::size_t(name.size())) == expected;
}

bool isOneOf(QStringView name, std::initializer_list<std::u16string_view> names)
{
    return std::any_of(names.begin(), names.end(), [&](std::u16string_view n) { return is(name, n); });
}

// Drops lines of spaces and tabs except one empty line between paragraphs.
QString tidiedLines(const QString& output)
{
    QString result;
    result.reserve(output.size());
    bool anyLine = false;
    bool lastEmpty = false;
    // The bound includes output.size(), so the piece after the last line feed is also seen as a
    // line, even when empty. For "\n\na\n \n\nb" the leading blank lines are dropped, the blank
    // lines between become one, and the result is "a\n\nb".
    for (qsizetype start = 0; start <= output.size();) {
        qsizetype end = output.indexOf(u'\n', start);
        if (end < 0)
            end = output.size();
        const QStringView line = QStringView(output).sliced(start, end - start);
        const bool blank = std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
        if (!blank || (anyLine && !lastEmpty)) {
            if (anyLine)
                result += u'\n';
            if (!blank)
                result += line;
            anyLine = true;
            lastEmpty = blank;
        }
        start = end + 1;
    }
    const QStringView trimmed = trimmedWhiteSpace(result);
    return trimmed.size() == result.size() ? result : trimmed.toString();
}

// Declared early because the two call each other: the converter's table code converts every cell
// through this function, which makes a new converter.
QString convert(QStringView html, const HTMLMarkdown::ElementSet* elements, BlockMode mode);

// Serves one run: the state is not reset afterwards. It only views the HTML and points to the
// element set, so both must outlive it.
class Converter {
public:
    Converter(QStringView html, const HTMLMarkdown::ElementSet* elements, BlockMode mode)
        : m_html(html), m_elements(elements), m_mode(mode)
    {
        // The Markdown is about as long as the HTML: this spares most of its growing.
        m_output.reserve(html.size());
    }

    QString run()
    {
        qsizetype position = 0;
        while (const auto tag = nextTag(m_html, position)) {
            appendText(m_html.sliced(position, tag->start - position));
            if (m_elements && !isMarkupTag(*tag, *m_elements)) {
                // A tag that does not count goes through appendText like any other text, so its
                // characters are escaped and it cannot turn back into HTML in the Markdown.
                appendText(m_html.sliced(tag->start, tag->end - tag->start));
                position = tag->end;
                continue;
            }
            // The scan may resume well past the tag's own end, because elements such as "pre" and
            // "table" are read up to their closing tag in one step.
            position = handle(*tag);
        }
        appendText(m_html.sliced(position));
        // Input may end with elements still open. The code span goes first since its text is not
        // in the output yet; then the emphasis markers are closed, and the links from the
        // innermost outwards.
        flushCode();
        closeAllMarkers();
        while (!m_links.empty()) {
            appendLinkEnd(m_links.back());
            m_links.pop_back();
        }
        return tidiedLines(m_output);
    }

private:
    QStringView m_html;
    const HTMLMarkdown::ElementSet* m_elements;
    BlockMode m_mode;

    QString m_output;
    QString m_collapsed;  // the text appendText works on, kept for its capacity
    std::optional<QString> m_code;     // an inline code span being collected
    // While set, this is exactly the tail of m_output, because appendText and closeOneMarker chop
    // its length off. Code that writes anything after a marker must reset it.
    std::optional<QString> m_pending;  // the marker written last, while no text followed it
    std::vector<QString> m_markers;
    // Openings beyond maxOpenMarkers, which wrote nothing. They are the innermost ones, so closing
    // tags use up this count before they touch m_markers.
    int m_skippedMarkers = 0;
    // An "a" without href is kept as an empty entry, so that its closing tag does not end an outer
    // link; no brackets are written for it.
    std::vector<std::optional<QString>> m_links;  // the href of each open "a"
    int m_listDepth = 0;
    bool m_inHeading = false;  // a "#" heading is open

    bool atLineStart() const
    {
        return m_output.isEmpty() || m_output.endsWith(u'\n') || m_output.endsWith(itemStart);
    }

    void appendText(QStringView source)
    {
        if (source.isEmpty())
            return;
        m_collapsed.resize(0);
        appendCollapsedWhiteSpace(m_collapsed, source);
        // Code is decoded but not escaped: a backslash inside a Markdown code span would show up
        // as a backslash.
        if (m_code) {
            *m_code += decodeCharacterReferences(m_collapsed);
            return;
        }
        QStringView text = m_collapsed;
        if (atLineStart() && text.startsWith(u' '))
            text = text.sliced(1);
        if (m_pending && text.startsWith(u' ')) {
            // Move the space before the marker: "**" followed by " x" reads as "** x".
            m_output.chop(m_pending->size());
            // The space is left out at a line start, where it would be indentation: with "a**"
            // pending, " x" gives "a **x", but with "**" alone on its line it gives "**x".
            if (!m_output.endsWith(u' ') && !atLineStart())
                m_output += u' ';
            m_output += *m_pending;
            text = text.sliced(1);
        }
        if (text.isEmpty())
            return;
        // Taken before the append, which changes the tail. The block check then looks at the
        // escaped text alone, so the offset it returns counts from `start`.
        const bool lineStart = atLineStart();
        const qsizetype start = m_output.size();
        appendEscapedMarkdown(m_output, text);
        if (const qsizetype at = lineStart ? blockStartEscape(QStringView(m_output).sliced(start)) : -1; at >= 0)
            m_output.insert(start + at, u'\\');
        m_pending.reset();
    }

    void flushCode()
    {
        if (!m_code)
            return;
        QString code = std::move(*m_code);
        m_code.reset();
        if (trimmedWhiteSpace(code).isEmpty())
            return;
        // "a`b" becomes "``a`b``". Code that begins or ends with a backtick gets a space on both
        // sides, or that backtick would join the fence: "`x" becomes "`` `x ``". Markdown readers
        // strip one such space from each side.
        const QString fence(longestBacktickRun(code) + 1, u'`');
        if (code.startsWith(u'`') || code.endsWith(u'`'))
            code = u' ' + code + u' ';
        m_output += fence + code + fence;
        m_pending.reset();
    }

    void pushMarker(const QString& marker)
    {
        if (m_markers.size() >= maxOpenMarkers) {
            ++m_skippedMarkers;
            return;
        }
        m_markers.push_back(marker);
        m_output += marker;
        m_pending = marker;
    }

    void removeTrailingHardBreaks()
    {
        while (m_output.endsWith(hardBreak))
            m_output.chop(hardBreak.size());
    }

    void closeOneMarker()
    {
        // The name of the closing tag plays no part: the marker opened last is closed, which keeps
        // the output properly nested. "<b><i>x</b></i>" therefore becomes "***x***".
        if (m_skippedMarkers > 0) {
            --m_skippedMarkers;
            return;
        }
        if (m_markers.empty())
            return;
        QString marker = m_markers.back();
        m_markers.pop_back();
        if (m_pending) {
            // Nothing was written inside: take the opening marker back.
            m_output.chop(m_pending->size());
            m_pending.reset();
            return;
        }
        // A break before the closing marker moves behind it, since a marker at the start of the
        // next line would not close: "**x" plus a break becomes "**x**" plus a break.
        const bool hadHardBreak = m_output.endsWith(hardBreak);
        removeTrailingHardBreaks();
        if (m_output.endsWith(u' ') && !m_output.endsWith(itemStart)) {
            // A closing marker must follow a non-space: "**x **" would not close.
            while (m_output.endsWith(u' ') && !m_output.endsWith(itemStart))
                m_output.chop(1);
            // The spaces taken off come back as one space after the marker, so "**x " becomes
            // "**x** " and the next word stays apart.
            marker += u' ';
        }
        m_output += marker;
        m_pending.reset();
        if (hadHardBreak)
            m_output += hardBreak;
    }

    void closeAllMarkers()
    {
        m_skippedMarkers = 0;
        if (m_markers.empty())
            return;
        // Markers must close on the line of their text. Line ends are removed only when a marker
        // is open; otherwise the early return leaves the output untouched.
        while (!m_output.isEmpty() && isLineTerminator(m_output.back().unicode()))
            m_output.chop(1);
        while (!m_markers.empty())
            closeOneMarker();
    }

    void appendLinkEnd(const std::optional<QString>& href)
    {
        if (!href)
            return;
        m_output += QStringLiteral("](") + angleLinkDestination(*href) + u')';
        m_pending.reset();
    }

    void appendBlockBreak()
    {
        // May be written several times in a row or at the very start: tidiedLines reduces the
        // surplus to one empty line or none.
        m_output += u"\n\n";
        m_pending.reset();
    }

    // The end of the first closing tag named `name` at or after `from`, or the
    // end of the input; `contentEnd` is where that tag starts.
    qsizetype closingTagEnd(QStringView name, qsizetype from, qsizetype& contentEnd) const
    {
        qsizetype position = from;
        while (const auto tag = nextTag(m_html, position)) {
            if (tag->closing && tag->name == name) {
                contentEnd = tag->start;
                return tag->end;
            }
            position = tag->end;
        }
        contentEnd = m_html.size();
        return m_html.size();
    }

    // Handles one tag that counts as HTML; returns where the scan goes on.
    qsizetype handle(const Tag& tag)
    {
        const QString& name = tag.name;
        // Inside code, other inline tags vanish and their text joins the span:
        // "<code>a<b>b</b></code>" gives "`ab`". A block element ends the span even without
        // "</code>" and is then handled below as usual.
        if (m_code) {
            if (is(name, u"code") && tag.closing) {
                flushCode();
                return tag.end;
            }
            if (is(name, u"br")) {
                if (!tag.closing)
                    *m_code += u' ';
                return tag.end;
            }
            if (!isBlockElement(name))
                return tag.end;
            flushCode();
        }
        // Counted before the branches below return. The floor of 0 keeps a stray closing tag from
        // making later lists look like top level.
        if (is(name, u"ul") || is(name, u"ol"))
            m_listDepth = tag.closing ? std::max(0, m_listDepth - 1) : m_listDepth + 1;
        if (is(name, u"br") && !tag.closing) {
            // A "#" heading is a single line, so a real break would push the rest of its text out
            // of the heading.
            m_output += m_inHeading ? QStringView(u" ") : hardBreak;
            m_pending.reset();
            return tag.end;
        }
        if (is(name, u"ul") || is(name, u"ol") || paragraphElements().contains(tag)) {
            closeAllMarkers();
            // Directly after an item start no break is written, so "<li><p>x" stays "- x" and the
            // paragraph does not leave its item.
            if (!m_output.endsWith(itemStart))
                appendBlockBreak();
            return tag.end;
        }
        return tag.closing ? handleClosing(tag) : handleOpening(tag);
    }

    qsizetype handleClosing(const Tag& tag)
    {
        const QString& name = tag.name;
        if (headingLevel(name)) {
            removeTrailingHardBreaks();
            // A final "#" could be read as the heading's optional closing sequence and disappear,
            // as in "# a #"; the backslash keeps it as text.
            if (m_inHeading && m_output.endsWith(u'#'))
                m_output.insert(m_output.size() - 1, u'\\');
            // This also closes the "**" that openHeading pushed for a heading shown as a bold
            // line.
            closeAllMarkers();
            // Within a list an empty line could end the item's paragraph, so only a line break
            // separates the heading from what follows.
            m_output += m_listDepth > 0 ? hardBreak : QStringView(u"\n\n");
            m_pending.reset();
            m_inHeading = false;
        } else if (isOneOf(name, {u"em", u"i", u"strong", u"b"})) {
            closeOneMarker();
        } else if (is(name, u"a")) {
            if (!m_links.empty()) {
                appendLinkEnd(m_links.back());
                m_links.pop_back();
            }
        } else if (is(name, u"img")) {
            appendImage(tag);
        }
        return tag.end;
    }

    qsizetype handleOpening(const Tag& tag)
    {
        const QString& name = tag.name;
        // A self-closed "script", "style", "svg" or "math" has no content. Searching for its
        // closing tag would swallow the text after it, possibly up to the end of the input.
        const bool selfClosing = tag.attributes.endsWith(u'/');
        qsizetype contentEnd = 0;
        if (const auto level = headingLevel(name)) {
            openHeading(*level);
        } else if (is(name, u"li")) {
            closeAllMarkers();
            m_output += itemStart;
            m_pending.reset();
        } else if (is(name, u"em") || is(name, u"i")) {
            pushMarker(QStringLiteral("*"));
        } else if (is(name, u"strong") || is(name, u"b")) {
            pushMarker(QStringLiteral("**"));
        } else if (is(name, u"code")) {
            m_code.emplace();
        } else if (isOneOf(name, {u"script", u"style", u"svg"}) && !selfClosing) {
            return closingTagEnd(name, tag.end, contentEnd);
        } else if (is(name, u"math") && !selfClosing) {
            const qsizetype end = closingTagEnd(name, tag.end, contentEnd);
            // Of a formula only the text between its tags is kept, and it is escaped like ordinary
            // text.
            appendText(stripTags(m_html.sliced(tag.end, contentEnd - tag.end)));
            return end;
        } else if (is(name, u"pre")) {
            const qsizetype end = closingTagEnd(name, tag.end, contentEnd);
            appendPre(m_html.sliced(tag.end, contentEnd - tag.end));
            return end;
        } else if (is(name, u"table")) {
            const qsizetype end = closingTagEnd(name, tag.end, contentEnd);
            closeAllMarkers();
            appendBlockBreak();
            m_output += tableMarkdown(m_html.sliced(tag.end, contentEnd - tag.end));
            appendBlockBreak();
            return end;
        } else if (is(name, u"a")) {
            m_links.push_back(attributeValue(u"href", tag.attributes));
            if (m_links.back()) {
                m_output += u'[';
                m_pending.reset();
            }
        } else if (is(name, u"img")) {
            appendImage(tag);
        }
        return tag.end;
    }

    void openHeading(int level)
    {
        closeAllMarkers();
        // Inside a list even page headings become bold text, since the blank lines around a "#"
        // heading would break up the item. Elsewhere level 2 writes "## ".
        if (m_mode == BlockMode::on && m_listDepth == 0) {
            appendBlockBreak();
            m_output += QString(level, u'#') + u' ';
            m_inHeading = true;
            return;
        }
        if (m_listDepth == 0) {
            appendBlockBreak();
        } else if (!m_output.endsWith(itemStart)) {
            m_output += hardBreak;
            m_pending.reset();
        }
        pushMarker(QStringLiteral("**"));
    }

    void appendPre(QStringView content)
    {
        closeAllMarkers();
        // Tags are stripped before references are decoded. The other way round, "&lt;b&gt;" would
        // turn into a tag and be lost from the code.
        QString text = decodeCharacterReferences(stripTags(content));
        qsizetype start = 0;
        qsizetype end = text.size();
        // Only line ends are trimmed, so the indentation of the first line survives.
        while (start < end && isLineTerminator(text[start].unicode()))
            ++start;
        while (end > start && isLineTerminator(text[end - 1].unicode()))
            --end;
        text = text.sliced(start, end - start);
        // A fenced block needs at least 3 backticks; text that contains a run of 3 gets a fence of
        // 4.
        const QString fence(std::max<qsizetype>(3, longestBacktickRun(text) + 1), u'`');
        appendBlockBreak();
        m_output += fence + u'\n' + text + u'\n' + fence;
        appendBlockBreak();
    }

    void appendImage(const Tag& tag)
    {
        const auto source = attributeValue(u"src", tag.attributes);
        if (!source)
            return;
        const QString alt = escapeMarkdown(collapsedWhiteSpace(attributeValue(u"alt", tag.attributes).value_or(QString())));
        QString titlePart;
        if (const auto title = attributeValue(u"title", tag.attributes)) {
            QString escaped = escapeMarkdown(collapsedWhiteSpace(*title));
            // Comes after escapeMarkdown, so that the backslash added here is not itself escaped.
            // A bare quote would end the title early.
            escaped.replace(u'"', QStringLiteral("\\\""));
            titlePart = QStringLiteral(" \"") + escaped + u'"';
        }
        const QString image = QStringLiteral("![") + alt + QStringLiteral("](") + angleLinkDestination(*source) + titlePart + u')';
        // A picture on its own becomes a block. Inside a link or a "#" heading it stays inline,
        // because a blank line would tear the brackets or the heading apart.
        if (m_links.empty() && !m_inHeading) {
            closeAllMarkers();
            appendBlockBreak();
            m_output += image;
            appendBlockBreak();
        } else {
            m_output += image;
        }
        m_pending.reset();
    }

    // A pipe table of the rows and cells of a "table" element's content.
    QString tableMarkdown(QStringView content) const
    {
        std::vector<QStringList> rows;
        std::optional<qsizetype> cellStart;
        // `end` is an offset into `content`. Without an open cell this does nothing, so it can be
        // called at every cell or row tag and once more at the end.
        auto endCell = [&](qsizetype end) {
            if (!cellStart)
                return;
            // A cell may come before any "tr" and still needs a row to go into.
            if (rows.empty())
                rows.emplace_back();
            QString cell = convert(content.sliced(*cellStart, end - *cellStart), m_elements, BlockMode::off);
            // A pipe table row is one line, so a cell's line breaks have to go.
            cell.replace(u'\n', u' ');
            rows.back().append(cell);
            cellStart.reset();
        };
        qsizetype position = 0;
        while (const auto tag = nextTag(content, position)) {
            position = tag->end;
            const bool cell = is(tag->name, u"td") || is(tag->name, u"th");
            if (!cell && tag->name != u"tr")
                continue;
            // Any "td", "th" or "tr" tag, opening or closing, ends the open cell. Cells whose
            // closing tag is left out, as HTML allows, are thus split correctly.
            endCell(tag->start);
            if (tag->closing)
                continue;
            if (cell)
                cellStart = tag->end;
            else
                rows.emplace_back();
        }
        endCell(content.size());
        std::erase_if(rows, [](const QStringList& row) { return row.isEmpty(); });
        if (rows.empty())
            return {};
        qsizetype columns = 0;
        for (const QStringList& row : rows)
            columns = std::max(columns, row.size());
        QStringList lines;
        for (QStringList& row : rows) {
            // Short rows are filled with empty cells up to the widest row, so that every line has
            // the same number of columns.
            while (row.size() < columns)
                row.append(QString());
            lines.append(QStringLiteral("| ") + row.join(u" | ") + QStringLiteral(" |"));
            // The first row serves as the header, whichever cell tags it used, because a pipe
            // table needs the delimiter line second. Two columns give "| --- | --- |".
            if (lines.size() == 1)
                lines.append(u'|' + QStringLiteral(" --- |").repeated(columns));
        }
        return lines.join(u'\n');
    }
};

QString convert(QStringView html, const HTMLMarkdown::ElementSet* elements, BlockMode mode)
{
    qsizetype limit = elements ? maxPageHTMLLength : maxFeedHTMLLength;
    if (html.size() > limit) {
        // The cut must not split a surrogate pair: if the last unit kept is the first half of one,
        // it is dropped too.
        if (html[limit - 1].isHighSurrogate())
            --limit;
        html = html.first(limit);
    }
    return Converter(html, elements, mode).run();
}

}  // namespace

QString markdownFromHTML(QStringView html, const std::optional<HTMLMarkdown::ElementSet>& elements)
{
    // The set is borrowed by pointer for the length of this call only. Its presence, even when it
    // is empty, selects the page limit and "#" headings.
    return convert(html, elements ? &*elements : nullptr, elements ? BlockMode::on : BlockMode::off);
}

}  // namespace verrin
