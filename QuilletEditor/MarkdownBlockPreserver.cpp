#include "QuilletEditor/MarkdownBlockPreserver.h"

#include "QuilletEditor/CanonicalCache.h"
#include "QuilletEditor/LinkDefinitions.h"
#include "QuilletEditor/MarkdownIntentParser.h"
#include "QuilletEditor/PresentationIntent.h"
#include "QuilletEditor/QuilletAttributes.h"

#include "base/UnicodeText.h"

#include <QRegularExpression>
#include <QSet>

namespace verrin::MarkdownBlockPreserver {

namespace {

using Kind = PresentationIntent::Kind;

// A list marker at the start of `text` followed by spaces or tabs: its length.
qsizetype listMarkerLength(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'*' || text[0] == u'+')) {
        i = 1;
    } else {
        while (i < text.size() && i < 10 && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == 0 || i > 9 || i >= text.size() || (text[i] != u'.' && text[i] != u')'))
            return 0;
        ++i;
    }
    const qsizetype marker = i;
    while (i < text.size() && isSpaceOrTab(text[i]))
        ++i;
    return i > marker ? i : 0;
}

// `text` without the characters at its ends that `isSpace` takes for space.
QStringView trimmedOf(QStringView text, bool (*isSpace)(QChar))
{
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

// Between a delimiter row's marks the parser takes form feeds and vertical
// tabs for white space too.
bool isRowSpace(QChar c) { return isSpaceOrTab(c) || c == u'\f' || c == u'\v'; }

}  // namespace

qsizetype frontMatterEnd(const QList<QStringView>& lines)
{
    if (lines.size() < 2)
        return -1;
    const QStringView opener = endTrimmedWhiteSpace(lines[0]);
    const bool dashes = opener == u"---";
    if (!dashes && opener != QStringLiteral("+++"))
        return -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = endTrimmedWhiteSpace(lines[i]);
        if (line == opener || (dashes && line == u"..."))
            return i;
    }
    return -1;
}

namespace {

QString joined(const QList<QStringView>& lines, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        if (i > from)
            text += u'\n';
        text += lines[i].toString();
    }
    return text;
}

TextAttributes placeholderAttributes(const QString& source, const PresentationIntent& containers, qint64& nextIdentity,
                                    qint64 rawKind = rawBlockOfText)
{
    std::vector<PresentationIntent::Component> components{{Kind::rawBlock, nextIdentity++, rawKind, {}, {}}};
    components.insert(components.end(), containers.components().begin(), containers.components().end());
    TextAttributes attributes;
    attributes.set(QuilletAttributes::rawMarkdownBlock(), source);
    attributes.set(TextAttribute::presentationIntent(), QVariant::fromValue(PresentationIntent(std::move(components))));
    return attributes;
}

const QString placeholderText = QStringLiteral("Table");

// A definition's label as labels match: case folded, white space collapsed.
QString definitionLabel(QStringView definition)
{
    const qsizetype open = definition.indexOf(u'[');
    const qsizetype close = definition.indexOf(QStringLiteral("]:"), open);
    return definition.sliced(open + 1, close - open - 1).toString().simplified().toCaseFolded();
}

}  // namespace

bool FenceTracker::take(QStringView content)
{
    if (isOpen()) {
        if (closes(content))
            m_length = 0;
        return true;
    }
    return opens(content);
}

bool FenceTracker::closes(QStringView content) const
{
    const QStringView trimmed = content.trimmed();
    return isOpen() && trimmed.size() >= m_length
        && std::all_of(trimmed.begin(), trimmed.end(), [&](QChar c) { return c == m_mark; });
}

bool FenceTracker::opens(QStringView content)
{
    if (content.size() < 3 || (content[0] != u'`' && content[0] != u'~') || content[1] != content[0]
        || content[2] != content[0])
        return false;
    qsizetype length = 0;
    while (length < content.size() && content[length] == content[0])
        ++length;
    // A backtick fence's info string holds no backtick: "``` a ```" is code in a line.
    if (content[0] == u'`' && content.sliced(length).contains(u'`'))
        return false;
    m_mark = content[0];
    m_length = length;
    return true;
}

void FenceTracker::close()
{
    m_length = 0;
}

bool HTMLBlockTracker::starts(QStringView content)
{
    qsizetype i = 0;
    while (i < content.size() && i < 3 && content[i] == u' ')
        ++i;
    const QStringView line = content.sliced(i);
    if (!line.startsWith(u'<'))
        return false;
    QString end;
    if (line.startsWith(u"<!--"))
        end = QStringLiteral("-->");
    else if (line.startsWith(u"<?"))
        end = QStringLiteral("?>");
    else if (line.startsWith(u"<![CDATA["))
        end = QStringLiteral("]]>");
    else if (line.size() > 2 && line[1] == u'!' && line[2].isLetter())
        end = QStringLiteral(">");
    for (const char16_t* name : {u"script", u"pre", u"style", u"textarea"}) {
        const QStringView tag(name);
        if (end.isEmpty() && line.sliced(1).startsWith(tag, Qt::CaseInsensitive)) {
            const qsizetype after = 1 + tag.size();
            if (after == line.size() || line[after] == u' ' || line[after] == u'>' || line[after] == u'\t')
                end = QStringLiteral("</") + tag.toString() + u'>';
        }
    }
    if (end.isEmpty())
        return false;
    if (!line.sliced(1).contains(end, Qt::CaseInsensitive))
        m_end = end;
    return true;
}

bool HTMLBlockTracker::ends(QStringView line)
{
    if (!isOpen() || !line.contains(m_end, Qt::CaseInsensitive))
        return false;
    close();
    return true;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    return trimmedOf(text, isSpaceOrTab);
}

bool isBlank(QStringView line)
{
    // Most lines start with a character that decides at once.
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v')
            continue;
        if (u < 0x80)
            return false;
        return trimmedWhiteSpace(line).isEmpty();
    }
    return true;
}

QString stripContainerMarkers(QStringView line)
{
    return containerContent(line).toString();
}

QStringView containerContent(QStringView line)
{
    for (;;) {
        qsizetype i = 0;
        while (i < line.size() && isSpaceOrTab(line[i]))
            ++i;
        line = line.sliced(i);
        if (line.startsWith(u'>')) {
            line = line.sliced(1);
            continue;
        }
        if (const qsizetype marker = listMarkerLength(line)) {
            line = line.sliced(marker);
            continue;
        }
        return line;
    }
}

bool isDelimiterRow(QStringView line)
{
    QStringView t = trimmedOf(line, isRowSpace);
    if (!t.contains(u'|'))
        return false;
    while (t.startsWith(u'|'))
        t = t.sliced(1);
    while (t.endsWith(u'|'))
        t.chop(1);
    qsizetype cells = 0;
    for (QStringView cell : t.split(u'|')) {
        cell = trimmedOf(cell, isRowSpace);
        if (cell.startsWith(u':'))
            cell = cell.sliced(1);
        if (cell.endsWith(u':'))
            cell.chop(1);
        if (cell.isEmpty() || !std::all_of(cell.begin(), cell.end(), [](QChar c) { return c == u'-'; }))
            return false;
        ++cells;
    }
    return cells > 0;
}

bool startsTable(const QStringList& lines, qsizetype index)
{
    // The header needs no pipe of its own where the delimiter row has one.
    return index + 1 < lines.size() && isDelimiterRow(lines[index + 1]);
}

std::vector<Segment> dropEmptySegments(std::vector<Segment> segments)
{
    std::erase_if(segments, [](const Segment& segment) {
        return segment.kind == Segment::Kind::markdown && segment.text.isEmpty();
    });
    return segments;
}

std::vector<Segment> segments(const QString& markdown)
{
    // Front matter is the page's metadata, never its text. Everything else is
    // parsed: the tables and HTML blocks that the parser finds become raw
    // blocks where they stand (parseMarkdown), inside their lists and quotes.
    const QList<QStringView> lines = QStringView(markdown).split(u'\n');
    std::vector<Segment> result;
    if (const qsizetype end = frontMatterEnd(lines); end > 0) {
        result.push_back(Segment::rawBlock(joined(lines, 0, end + 1)));
        result.push_back(Segment::markdown(joined(lines, end + 1, lines.size())));
    } else {
        result.push_back(Segment::markdown(markdown));
    }
    return dropEmptySegments(std::move(result));
}

void DefinitionScanner::take(QStringView line)
{
    const QStringView content = containerContent(line);
    const bool inContainer = content.size() != line.size();
    // A list or a quote ends a table at the top level, and leaving them ends
    // one inside them.
    if (m_table && *m_table != inContainer)
        endBlock();
    // After a blank line, a line at the first column leaves every list and
    // quote, and an HTML block open in them.
    if (m_html.isOpen() && m_htmlInContainer && m_previousBlank && !inContainer && !isBlank(line))
        m_html.close();
    if (!m_table && m_paragraphStart)
        m_firstLineInContainer = inContainer;
    takeContent(content, inContainer);
    m_previousBlank = isBlank(line);
}

void DefinitionScanner::takeContent(QStringView content, bool inContainer)
{
    if (m_table) {
        // The parser reads every line up to a blank one as a row of the
        // table, a fence's line included.
        if (isBlank(content))
            endBlock();
        return;
    }
    if (!m_firstLine.isEmpty()) {
        // Over a delimiter row the parser may read the line as a table's
        // header. (It ends a line at a carriage return too.)
        const QStringView next = content.first(content.contains(u'\r') ? content.indexOf(u'\r') : content.size());
        const bool table =
            isDelimiterRow(next) && MarkdownIntentParser::holdsTable(m_firstLine + u'\n' + next.toString());
        if (!table && m_firstLineDefines)
            add(m_firstLine);
        m_firstLine.clear();
        m_firstLineDefines = false;
        if (table) {
            m_table = m_firstLineInContainer;
            return;
        }
    }
    if (m_html.isOpen()) {
        // Its lines are its text, whatever they look like; the block after
        // it starts on the line after its end.
        if (m_html.ends(content))
            endBlock();
        return;
    }
    if (m_fence.take(content)) {
        m_blockStart = false;
        m_paragraphStart = false;
        return;
    }
    if (m_html.starts(content)) {
        // Such a block may break into a paragraph; one that ends on its
        // first line leaves the next line a block's start.
        m_htmlInContainer = inContainer;
        if (m_html.isOpen()) {
            m_blockStart = false;
            m_paragraphStart = false;
        } else {
            endBlock();
        }
        return;
    }
    const bool blank = isBlank(content);
    const bool definition = m_blockStart && isDefinitionLine(content);
    if (m_paragraphStart && !blank) {
        m_firstLine = content.toString();
        m_firstLineDefines = definition;
    } else if (definition) {
        add(content);
    }
    m_blockStart = definition || blank;
    m_paragraphStart = blank;
}

void DefinitionScanner::endBlock()
{
    m_table.reset();
    m_blockStart = true;
    m_paragraphStart = true;
}

void DefinitionScanner::add(QStringView definition)
{
    if (counts(definition)) {
        m_labels.insert(definitionLabel(definition));
        m_definitions += definition.toString() + u'\n';
    }
}

bool DefinitionScanner::counts(QStringView definition) const
{
    // The first definition of a label is the one that counts.
    return !m_labels.contains(definitionLabel(definition));
}

QString DefinitionScanner::definitions() const
{
    // A definition on the last line is no table's header.
    return !m_firstLineDefines || !counts(m_firstLine) ? m_definitions : m_definitions + m_firstLine + u'\n';
}

QString definitionLines(const QString& markdown)
{
    if (!holdsDefinitionMark(markdown))
        return {};
    DefinitionScanner scanner;
    for (QStringView line : QStringView(markdown).split(u'\n'))
        scanner.take(line);
    return scanner.definitions();
}

AttributedString parseMarkdown(const QString& text, qint64& nextIdentity, const QString& definitions)
{
    AttributedString parsed;
    if (definitions.isEmpty()) {
        parsed = MarkdownIntentParser::parse(text, nextIdentity);
    } else {
        // The definitions come first, apart from the text, and give no runs
        // of their own.
        qint64 identity = nextIdentity;
        parsed = MarkdownIntentParser::parse(definitions + u'\n' + text, identity);
        nextIdentity = identity;
    }
    // HTML blocks become raw placeholders, keeping the lists and quotes around them.
    const auto isBlockHTML = [](const AttributedString::Run& run) {
        return run.attributes.integer(TextAttribute::inlinePresentationIntent()).value_or(0) & InlineIntent::blockHTML;
    };
    if (std::none_of(parsed.runs().begin(), parsed.runs().end(), isBlockHTML))
        return parsed;
    AttributedString result;
    for (const AttributedString::Run& run : parsed.runs()) {
        const QStringView characters = QStringView(parsed.string()).sliced(run.range.location, run.range.length);
        if (!isBlockHTML(run)) {
            result.append(characters, run.attributes);
            continue;
        }
        QString source = characters.toString();
        while (source.endsWith(u'\n'))
            source.chop(1);
        const auto intent = run.attributes.get<PresentationIntent>(TextAttribute::presentationIntent());
        std::vector<PresentationIntent::Component> containers;
        if (intent) {
            for (const PresentationIntent::Component& component : intent->components())
                if (isContainerKind(component.kind))
                    containers.push_back(component);
        }
        result.append(placeholderText, placeholderAttributes(source, PresentationIntent(containers), nextIdentity));
    }
    return result;
}

AttributedString attributedMarkdown(const QString& markdown, const QString& definitions)
{
    qint64 nextIdentity = 1;
    AttributedString result;
    for (const Segment& segment : segments(markdown)) {
        if (segment.kind == Segment::Kind::rawBlock)
            result.append(placeholderText,
                          placeholderAttributes(segment.text, PresentationIntent(), nextIdentity, rawBlockOfFrontMatter));
        else
            result.append(parseMarkdown(segment.text, nextIdentity, definitions));
    }
    return result;
}

AttributedString attributedMarkdown(const QString& markdown)
{
    return attributedMarkdown(markdown, QString());
}

QString usableDefinitions(const QString& markdown)
{
    return usableOf(definitionLines(markdown));
}

QString usableOf(const QString& definitions)
{
    if (definitions.isEmpty())
        return {};
    // The page's definitions stay the same while its text is typed.
    const QString key = u'\u0003' + definitions;
    if (const std::optional<QString> known = CanonicalCache::shared().find(key))
        return *known;
    qint64 unused = 1;
    // Not all of them may be definitions to the parser.
    const QString usable = MarkdownIntentParser::parse(definitions, unused).isEmpty() ? definitions : QString();
    CanonicalCache::shared().insert(key, usable);
    return usable;
}

bool readsAsDefinition(const QString& line)
{
    qint64 identity = 1;
    return isDefinitionLine(line) && MarkdownIntentParser::parse(line, identity).isEmpty();
}

}  // namespace verrin::MarkdownBlockPreserver
