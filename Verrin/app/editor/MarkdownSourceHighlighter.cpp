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

}  // namespace

MarkdownSourceHighlighter::MarkdownSourceHighlighter(QTextDocument* document, Theme theme)
    : QSyntaxHighlighter(document), m_theme(std::move(theme))
{
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &MarkdownSourceHighlighter::colourSlice);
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

}  // namespace verrin
