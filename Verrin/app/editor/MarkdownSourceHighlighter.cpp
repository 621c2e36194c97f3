#include "Verrin/app/editor/MarkdownSourceHighlighter.h"

#include "Verrin/rendering/Syntax.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextDocument>

namespace verrin {
namespace {

// Block states: -1 (Qt's "none", which a block has before it is coloured)
// is outside a fence, so that colouring a line outside one leaves the next
// line alone; inside one the state packs the fence's character, its length
// and a hash of its info string, so that editing the info string recolours
// the block below.
constexpr int outsideFence = -1;

// Lines in a slice of colouring: the first, the fewest and the most; in
// between, as many as were coloured in the slice's time before.
constexpr int firstSliceLines = 200;
constexpr int minimumSliceLines = 20;
constexpr int maximumSliceLines = 20'000;
// A slice measured as shorter counts as this long (ms), so that a slice
// too quick to measure does not grow the next one without end.
constexpr double minimumSliceMeasure = 0.05;
constexpr int fenceLengthBits = 6;
constexpr int fenceLengthMask = (1 << fenceLengthBits) - 1;
constexpr int tildeFlag = 1 << fenceLengthBits;
constexpr int infoHashShift = fenceLengthBits + 1;
constexpr uint infoHashMask = 0xFFFFFF;  // 24 bits, so that the state stays positive

struct Fence {
    QChar marker;
    int length = 0;
};

// The fence that `text` opens or closes: at most 3 columns of indentation and
// three or more backticks or tildes. `info` gets what follows the run.
std::optional<Fence> fenceOf(const QString& text, QString* info = nullptr)
{
    qsizetype at = 0;
    while (at < text.size() && at < 3 && text[at] == u' ')
        ++at;
    if (at >= text.size() || (text[at] != u'`' && text[at] != u'~'))
        return std::nullopt;
    const QChar marker = text[at];
    qsizetype end = at;
    while (end < text.size() && text[end] == marker)
        ++end;
    if (end - at < 3)
        return std::nullopt;
    const QString rest = text.mid(end).trimmed();
    // A backtick fence's info string holds no backtick.
    if (marker == u'`' && rest.contains(u'`'))
        return std::nullopt;
    if (info)
        *info = rest;
    return Fence{marker, int(std::min<qsizetype>(end - at, fenceLengthMask))};
}

int stateOf(const Fence& fence, const QString& info)
{
    const int hash = int(qHash(info) & infoHashMask);
    return 1 + (fence.length | (fence.marker == u'~' ? tildeFlag : 0) | (hash << infoHashShift));
}

Fence fenceOfState(int state)
{
    const int bits = state - 1;
    return Fence{(bits & tildeFlag) ? QChar(u'~') : QChar(u'`'), bits & fenceLengthMask};
}

bool insideFence(int state)
{
    return state > 0;
}

// The info string of the fence a block is in, kept on each of its lines.
class FenceInfo : public QTextBlockUserData {
public:
    explicit FenceInfo(QString info) : info(std::move(info)) {}
    QString info;
};

const QRegularExpression& headingPattern()
{
    static const QRegularExpression pattern(u"^ {0,3}#{1,6}(?:[ \\t]|$)"_qs);
    return pattern;
}

const QRegularExpression& quotePattern()
{
    static const QRegularExpression pattern(u"^ {0,3}>"_qs);
    return pattern;
}

// Code spans, formulas between dollar signs, links and pictures, and the
// strong and emphasis marks, each as a named group.
const QRegularExpression& inlinePattern()
{
    static const QRegularExpression pattern(
        u"(?<code>(`+)(?:(?!\\2).)+?\\2)"
        "|(?<math>\\$\\$[^$]+\\$\\$|\\$[^$\\s][^$]*?\\$)"
        "|(?<link>!?\\[[^\\]]*\\]\\([^)\\s]*(?:\\s+\"[^\"]*\")?\\))"
        "|(?<strong>\\*\\*[^*\\s][^*]*?\\*\\*|__[^_\\s][^_]*?__)"
        "|(?<emphasis>\\*[^*\\s][^*]*?\\*|\\b_[^_\\s][^_]*?_\\b)"_qs);
    return pattern;
}

// The line without white space (space separators and tabs) and U+FEFF at
// either end.
QStringView trimmedLine(QStringView line)
{
    const auto isTrimmed = [](QChar c) {
        return c == u'\t' || c == QChar(0xFEFF) || c.category() == QChar::Separator_Space;
    };
    while (!line.isEmpty() && isTrimmed(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isTrimmed(line.back()))
        line.chop(1);
    return line;
}

// What a pattern of the source window's rules sets on the parts it colours.
enum class Mark { tertiary, listMarker, bold, struckOut, code, link };

struct WindowPattern {
    QRegularExpression pattern;
    // The parts coloured: capture groups, 0 for the whole match.
    std::vector<int> parts;
    Mark mark;
    // Whether the pattern is anchored at the line's start, so that the
    // further pieces of a long line do not take it.
    bool atLineStart = false;
};

// The source window's patterns, in the order they apply: a later one
// overrides an earlier one where both set the same on a character.
const std::vector<WindowPattern>& windowPatterns()
{
    const auto pattern = [](const char16_t* expression) {
        return QRegularExpression(QString::fromUtf16(expression), QRegularExpression::UseUnicodePropertiesOption);
    };
    static const std::vector<WindowPattern> patterns{
        {pattern(u"^\\s*(>+)"), {1}, Mark::tertiary, true},
        {pattern(u"^\\s*([-*+]|\\d+[.)])\\s"), {1}, Mark::listMarker, true},
        {pattern(u"^\\s*[-*+]\\s(\\[[ xX]\\])"), {1}, Mark::listMarker, true},
        {pattern(u"^\\s*([-*_])(\\s*\\1){2,}\\s*$"), {0}, Mark::tertiary, true},
        {pattern(u"\\|"), {0}, Mark::tertiary},
        {pattern(u"(\\*\\*|__)(?=\\S)(.+?)(?<=\\S)\\1"), {0}, Mark::bold},
        {pattern(u"~~.+?~~"), {0}, Mark::struckOut},
        {pattern(u"`[^`]+`"), {0}, Mark::code},
        {pattern(u"!?\\[[^\\]]*\\]\\(([^)\\s]*)[^)]*\\)"), {1}, Mark::link},
        {pattern(u"(!?\\[)[^\\]]*(\\]\\()"), {1, 2}, Mark::tertiary},
    };
    return patterns;
}

const QRegularExpression& headingMarksPattern()
{
    static const QRegularExpression pattern(u"^\\s*(#{1,6})"_qs, QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The source window's colours that a theme does not name: those of the
// desktop's orange, brown and pink, for the light and the dark appearance.
const ThemeColor listMarkerColour{QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x9F, 0x0A)};
const ThemeColor fencedColour{QColor(0xA2, 0x84, 0x5E), QColor(0xAC, 0x8E, 0x68)};
const ThemeColor codeSpanColour{QColor(0xFF, 0x2D, 0x55), QColor(0xFF, 0x37, 0x5F)};

}  // namespace

// The source window's rules keep, in each block's state, the front matter
// the block leaves open, whether it leaves a fence open and what kind of
// line it is (for the pieces that carry a long line on). A plain line with
// nothing open has Qt's "none" (-1), which a block has before it is
// coloured, so that colouring it leaves the next line alone: a slice of
// colouring ends where it was meant to.
enum class MarkdownSourceHighlighter::LineKind { plain, frontMatterMark, frontMatter, fenceMark, fenced, heading };

struct MarkdownSourceHighlighter::WindowState {
    enum class FrontMatter { none, dashes, pluses };
    static constexpr int frontMatterMask = 3;
    static constexpr int inFenceFlag = 4;
    static constexpr int lineKindShift = 3;

    FrontMatter frontMatter = FrontMatter::none;
    bool inFence = false;
    LineKind kind = LineKind::plain;

    bool operator==(const WindowState&) const = default;
    int code() const
    {
        if (*this == WindowState{})
            return -1;
        return int(frontMatter) | (inFence ? inFenceFlag : 0) | (int(kind) << lineKindShift);
    }
    static WindowState of(int code)
    {
        if (code < 0)
            return {};
        return {FrontMatter(code & frontMatterMask), (code & inFenceFlag) != 0, LineKind(code >> lineKindShift)};
    }
};

MarkdownSourceHighlighter::MarkdownSourceHighlighter(QTextDocument* document, Theme theme, Rules rules)
    : QSyntaxHighlighter(document), m_theme(std::move(theme)), m_rules(rules)
{
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &MarkdownSourceHighlighter::colourSlice);
}

void MarkdownSourceHighlighter::setLineContinues(LineContinues continues)
{
    m_continues = std::move(continues);
}

void MarkdownSourceHighlighter::setTheme(Theme theme)
{
    if (theme == m_theme)
        return;
    m_theme = std::move(theme);
    colourGradually();
}

void MarkdownSourceHighlighter::colourGradually()
{
    m_slices.stop();
    colourOnFrom(0);
}

void MarkdownSourceHighlighter::colourOnFrom(int position)
{
    if (m_slices.isActive())
        return;
    m_next = QTextCursor(document());
    m_next.setPosition(position);
    m_sliceLines = firstSliceLines;
    m_slices.start();
    colourSlice();
}

void MarkdownSourceHighlighter::colourSlice()
{
    // The slice's lines are reported as changed, with the same characters,
    // which has the highlighter colour them without laying them out (line
    // by line, through rehighlightBlock, it would lay each out first); the
    // document's other listeners find no character changed.
    QTextBlock block = m_next.block();
    const int start = block.position();
    for (int count = 0; block.isValid() && count < m_sliceLines; ++count)
        block = block.next();
    const int end = block.isValid() ? block.position() : document()->characterCount() - 1;
    QElapsedTimer slice;
    slice.start();
    Q_EMIT document()->contentsChange(start, end - start, end - start);
    // As many lines next time as this machine colours in a slice's time.
    const double taken = std::max<double>(double(slice.nsecsElapsed()) / 1e6, minimumSliceMeasure);
    m_sliceLines = std::clamp(int(m_sliceLines * double(sliceTime.count()) / taken), minimumSliceLines, maximumSliceLines);
    if (block.isValid())
        m_next.setPosition(block.position());
    else
        m_slices.stop();
}

QTextCharFormat MarkdownSourceHighlighter::colored(const ThemeColor& color) const
{
    QTextCharFormat format;
    format.setForeground(m_theme.resolved(color));
    return format;
}

void MarkdownSourceHighlighter::highlightBlock(const QString& text)
{
    if (m_rules == Rules::sourceWindow)
        highlightWindowBlock(text);
    else
        highlightEditorBlock(text);
}

void MarkdownSourceHighlighter::highlightEditorBlock(const QString& text)
{
    const int previous = previousBlockState();
    if (insideFence(previous)) {
        const Fence open = fenceOfState(previous);
        const std::optional<Fence> close = fenceOf(text);
        const auto* kept = dynamic_cast<const FenceInfo*>(currentBlock().previous().userData());
        const QString info = kept ? kept->info : QString();
        if (close && close->marker == open.marker && close->length >= open.length
            && text.trimmed().size() == text.trimmed().count(open.marker)) {
            setFormat(0, int(text.size()), colored(m_theme.secondary));
            setCurrentBlockState(outsideFence);
            return;
        }
        setCurrentBlockUserData(new FenceInfo(info));
        highlightCode(text, info);
        setCurrentBlockState(previous);
        return;
    }
    QString info;
    if (const std::optional<Fence> open = fenceOf(text, &info)) {
        setFormat(0, int(text.size()), colored(m_theme.secondary));
        setCurrentBlockUserData(new FenceInfo(info));
        setCurrentBlockState(stateOf(*open, info));
        return;
    }
    setCurrentBlockState(outsideFence);
    highlightLine(text);
}

void MarkdownSourceHighlighter::highlightLine(const QString& text)
{
    if (headingPattern().match(text).hasMatch()) {
        QTextCharFormat heading = colored(Syntax::kindColor(Syntax::Kind::keyword, m_theme));
        heading.setFontWeight(QFont::Bold);
        setFormat(0, int(text.size()), heading);
        return;
    }
    qsizetype from = 0;
    if (const QRegularExpressionMatch quote = quotePattern().match(text); quote.hasMatch()) {
        setFormat(0, int(text.size()), colored(m_theme.secondary));
        from = quote.capturedEnd();
    }
    highlightInline(text, from);
}

void MarkdownSourceHighlighter::highlightInline(const QString& text, qsizetype from)
{
    QRegularExpressionMatchIterator matches = inlinePattern().globalMatch(text, from);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int start = int(match.capturedStart());
        const int length = int(match.capturedLength());
        if (match.capturedLength(u"code") > 0) {
            setFormat(start, length, colored(Syntax::kindColor(Syntax::Kind::string, m_theme)));
        } else if (match.capturedLength(u"math") > 0) {
            setFormat(start, length, colored(Syntax::kindColor(Syntax::Kind::number, m_theme)));
        } else if (match.capturedLength(u"link") > 0) {
            setFormat(start, length, colored(m_theme.link));
        } else {
            QTextCharFormat marked = format(start);
            if (match.capturedLength(u"strong") > 0)
                marked.setFontWeight(QFont::Bold);
            else
                marked.setFontItalic(true);
            setFormat(start, length, marked);
        }
    }
}

void MarkdownSourceHighlighter::highlightCode(const QString& text, const QString& info)
{
    const std::optional<Syntax::Language> language = Syntax::languageNamed(info.isEmpty() ? std::nullopt : std::optional(info));
    if (!language)
        return;
    for (const Syntax::Token& token : Syntax::highlight(text, *language))
        setFormat(int(token.start), int(token.length), colored(Syntax::kindColor(token.kind, m_theme)));
}

void MarkdownSourceHighlighter::highlightWindowBlock(const QString& text)
{
    WindowState state = WindowState::of(previousBlockState());
    const QTextBlock block = currentBlock();
    const bool firstLine = !block.previous().isValid();
    if (!firstLine && m_continues && m_continues(block.position()))
        highlightWindowContinuation(text, state.kind);
    else
        state = highlightWindowLine(text, firstLine, state);
    setCurrentBlockState(state.code());
}

MarkdownSourceHighlighter::WindowState MarkdownSourceHighlighter::highlightWindowLine(const QString& text, bool firstLine, WindowState state)
{
    const qsizetype length = text.size();
    const QStringView trimmed = trimmedLine(text);
    if (firstLine && (trimmed == u"---" || trimmed == u"+++")) {
        state.frontMatter = trimmed == u"---" ? WindowState::FrontMatter::dashes : WindowState::FrontMatter::pluses;
        state.kind = LineKind::frontMatterMark;
        amendColour(0, length, m_theme.tertiary);
    } else if (state.frontMatter != WindowState::FrontMatter::none) {
        state.kind = LineKind::frontMatter;
        amendColour(0, length, m_theme.secondary);
        const bool dashes = state.frontMatter == WindowState::FrontMatter::dashes;
        if (trimmed == (dashes ? u"---" : u"+++") || (dashes && trimmed == u"..."))
            state.frontMatter = WindowState::FrontMatter::none;
    } else if (trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~")) {
        state.inFence = !state.inFence;
        state.kind = LineKind::fenceMark;
        amendColour(0, length, m_theme.tertiary);
    } else if (state.inFence) {
        state.kind = LineKind::fenced;
        amendColour(0, length, fencedColour);
    } else if (trimmed.startsWith(u'#')) {
        state.kind = LineKind::heading;
        highlightWindowHeading(0, length);
        QRegularExpressionMatchIterator marks = headingMarksPattern().globalMatch(text);
        while (marks.hasNext()) {
            const QRegularExpressionMatch match = marks.next();
            amendColour(match.capturedStart(1), match.capturedLength(1), m_theme.tertiary);
        }
    } else {
        state.kind = LineKind::plain;
        highlightWindowPatterns(text, true);
    }
    return state;
}

void MarkdownSourceHighlighter::highlightWindowContinuation(const QString& text, LineKind kind)
{
    const qsizetype length = text.size();
    switch (kind) {
    case LineKind::frontMatterMark:
    case LineKind::fenceMark: amendColour(0, length, m_theme.tertiary); break;
    case LineKind::frontMatter: amendColour(0, length, m_theme.secondary); break;
    case LineKind::fenced: amendColour(0, length, fencedColour); break;
    case LineKind::heading: highlightWindowHeading(0, length); break;
    case LineKind::plain: highlightWindowPatterns(text, false); break;
    }
}

void MarkdownSourceHighlighter::highlightWindowHeading(qsizetype start, qsizetype length)
{
    amendFormat(start, length, [](QTextCharFormat& format) { format.setFontWeight(QFont::Bold); });
    amendColour(start, length, m_theme.accent);
}

void MarkdownSourceHighlighter::highlightWindowPatterns(const QString& text, bool lineStart)
{
    for (const WindowPattern& rule : windowPatterns()) {
        // A pattern that does not compile is passed over.
        if (!rule.pattern.isValid() || (rule.atLineStart && !lineStart))
            continue;
        QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            for (const int part : rule.parts) {
                const qsizetype start = match.capturedStart(part), length = match.capturedLength(part);
                if (start < 0 || length <= 0)
                    continue;
                switch (rule.mark) {
                case Mark::tertiary: amendColour(start, length, m_theme.tertiary); break;
                case Mark::listMarker: amendColour(start, length, listMarkerColour); break;
                case Mark::code: amendColour(start, length, codeSpanColour); break;
                case Mark::link: amendColour(start, length, m_theme.link); break;
                case Mark::bold:
                    amendFormat(start, length, [](QTextCharFormat& format) { format.setFontWeight(QFont::Bold); });
                    break;
                case Mark::struckOut:
                    amendFormat(start, length, [](QTextCharFormat& format) { format.setFontStrikeOut(true); });
                    break;
                }
            }
        }
    }
}

void MarkdownSourceHighlighter::amendFormat(qsizetype start, qsizetype length, const std::function<void(QTextCharFormat&)>& change)
{
    // A stretch of one format at a time, so that a run of equal characters
    // is set in one go.
    const qsizetype end = start + length;
    for (qsizetype at = start; at < end;) {
        QTextCharFormat amended = format(int(at));
        qsizetype next = at + 1;
        while (next < end && format(int(next)) == amended)
            ++next;
        change(amended);
        setFormat(int(at), int(next - at), amended);
        at = next;
    }
}

void MarkdownSourceHighlighter::amendColour(qsizetype start, qsizetype length, const ThemeColor& color)
{
    const QColor resolved = m_theme.resolved(color);
    amendFormat(start, length, [&](QTextCharFormat& format) { format.setForeground(resolved); });
}

}  // namespace verrin
