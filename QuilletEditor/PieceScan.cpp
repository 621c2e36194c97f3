#include "QuilletEditor/PieceScan.h"

#include "QuilletEditor/LinkDefinitions.h"

#include <QHashFunctions>

#include <algorithm>

namespace verrin {

namespace {

using MarkdownBlockPreserver::isBlank;

// The same cuts in every run.
constexpr std::size_t cutSeed = 0;

// Whether a line starts a list item or a quote, an empty item included.
bool startsContainer(QStringView line)
{
    const QStringView content = MarkdownBlockPreserver::containerContent(line);
    if (content.size() != line.size())
        return true;
    const QStringView trimmed = line.trimmed();
    if (trimmed == u"-" || trimmed == u"*" || trimmed == u"+")
        return true;
    qsizetype digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= u'0' && trimmed[digits] <= u'9')
        ++digits;
    return digits > 0 && digits + 1 == trimmed.size() && (trimmed.back() == u'.' || trimmed.back() == u')');
}

// The number of lines of the text that hold "]:". One search for "]" over
// the whole text is faster than one in each line.
qsizetype linesHoldingDefinitionMark(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(u']'); at >= 0 && at + 1 < text.size();) {
        if (text[at + 1] != u':') {
            at = text.indexOf(u']', at + 1);
            continue;
        }
        ++count;
        const qsizetype lineEnd = text.indexOf(u'\n', at);
        at = lineEnd < 0 ? -1 : text.indexOf(u']', lineEnd);
    }
    return count;
}

}  // namespace

qsizetype frontMatterLength(const QString& text)
{
    if (!text.startsWith(u"---") && !text.startsWith(u"+++"))
        return 0;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const qsizetype end = MarkdownBlockPreserver::frontMatterEnd(lines);
    qsizetype length = 0;
    for (qsizetype line = 0; line <= end; ++line)
        length += lines[line].size() + 1;
    return std::min(length, text.size());
}

// The state of a scan between lines. A piece starts at a line after a blank
// line that starts at the first column and starts no list item, outside
// front matter, fences and the HTML blocks that blank lines do not end.
class PieceScan::Scanner {
public:
    // Lines are counted for their "]:" from `marksFrom` on, `marks` of them
    // before it.
    Scanner(const QString& text, qsizetype pieceStart, qsizetype marksFrom, qsizetype marks,
            MarkdownBlockPreserver::DefinitionScanner definitions, bool previousBlank)
        : m_text(text), m_pieceStart(pieceStart), m_marksFrom(marksFrom), m_marks(marks),
          m_definitions(std::move(definitions)), m_previousBlank(previousBlank)
    {
    }

    // Whether a piece starts at the line at `position`; the line is not taken.
    bool cutsBefore(qsizetype position, QStringView line)
    {
        const bool blank = isBlank(line);
        const bool firstColumn = !blank && !line[0].isSpace();
        // (A definition gives no block: the blocks around it stay neighbours.)
        const bool fresh = m_previousBlank && firstColumn && !startsContainer(line) && !isDefinitionLine(line);
        // After a blank line, a line at the first column closes every list
        // and quote, and what was open in them.
        if (fresh && m_fence.isOpen() && m_fenceInContainer)
            m_fence.close();
        if (fresh && m_html.isOpen() && m_htmlInContainer)
            m_html.close();
        const qsizetype length = position - m_pieceStart;
        if (!fresh || m_fence.isOpen() || m_html.isOpen() || length < minimumPieceLength
            || m_text.size() - position < minimumPieceLength)
            return false;
        if (length < longPieceLength && qHash(line, cutSeed) % cutChoice != 0)
            return false;
        m_marks += linesHoldingDefinitionMark(QStringView(m_text).sliced(m_marksFrom, position - m_marksFrom));
        m_pieceStart = position;
        m_marksFrom = position;
        return true;
    }

    void take(QStringView line)
    {
        const QStringView content = MarkdownBlockPreserver::containerContent(line);
        m_definitions.take(line);
        const bool inContainer = content.size() != line.size();
        if (m_fence.isOpen()) {
            // A fence closes only on a line of its own level.
            if (inContainer == m_fenceInContainer && m_fence.closes(content))
                m_fence.close();
            else if (m_fenceInContainer && !inContainer && m_fence.opens(content))
                m_fenceInContainer = false;  // the container ended; a new fence opens
        } else if (m_html.isOpen()) {
            m_html.ends(line);
        } else if (m_fence.opens(content)) {
            m_fenceInContainer = inContainer;
        } else if (m_html.starts(content)) {
            m_htmlInContainer = inContainer;
        }
        m_previousBlank = isBlank(line);
    }

    // The lines holding "]:" before the current piece.
    qsizetype marksBefore() const { return m_marks; }
    qsizetype marksToEnd() const
    {
        return m_marks + linesHoldingDefinitionMark(QStringView(m_text).sliced(m_marksFrom));
    }
    const MarkdownBlockPreserver::DefinitionScanner& definitions() const { return m_definitions; }

private:
    const QString& m_text;
    qsizetype m_pieceStart;
    qsizetype m_marksFrom;
    qsizetype m_marks;
    MarkdownBlockPreserver::DefinitionScanner m_definitions;
    MarkdownBlockPreserver::FenceTracker m_fence;
    bool m_fenceInContainer = false;
    MarkdownBlockPreserver::HTMLBlockTracker m_html;
    bool m_htmlInContainer = false;
    bool m_previousBlank;
};

std::optional<std::size_t> PieceScan::resumeCut(const PieceScan& earlier, qsizetype prefix, qsizetype length)
{
    const auto after = std::lower_bound(earlier.m_cuts.begin(), earlier.m_cuts.end(), prefix,
                                        [](const Cut& cut, qsizetype at) { return cut.start < at; });
    for (auto cut = after; cut != earlier.m_cuts.begin();) {
        --cut;
        // The cut stands where its line, line feed included, is shared, and
        // the new text goes on long enough after it.
        const qsizetype lineEnd = earlier.m_text.indexOf(u'\n', cut->start);
        if (lineEnd >= 0 && lineEnd < prefix && length - cut->start >= minimumPieceLength)
            return std::size_t(cut - earlier.m_cuts.begin());
    }
    return std::nullopt;
}

PieceScan PieceScan::of(const QString& text, const PieceScan* earlier)
{
    PieceScan scan;
    scan.m_text = text;
    const TextAgreement shared = earlier ? TextAgreement::of(earlier->m_text, text) : TextAgreement{};
    if (earlier && shared.prefix == text.size() && shared.prefix == earlier->m_text.size()) {
        scan.m_cuts = earlier->m_cuts;
        scan.m_definitions = earlier->m_definitions;
        scan.m_definitionMarks = earlier->m_definitionMarks;
        for (std::size_t piece = 0; piece < earlier->pieceCount(); ++piece)
            scan.m_earlierPieces.push_back(piece);
        return scan;
    }
    const std::optional<std::size_t> resumed = earlier ? resumeCut(*earlier, shared.prefix, text.size()) : std::nullopt;
    qsizetype position = 0;
    std::optional<Scanner> scanner;
    if (resumed) {
        const Cut& cut = earlier->m_cuts[*resumed];
        scan.m_cuts.assign(earlier->m_cuts.begin(), earlier->m_cuts.begin() + qsizetype(*resumed) + 1);
        for (std::size_t piece = 0; piece <= *resumed; ++piece)
            scan.m_earlierPieces.push_back(piece);
        // A cut follows a blank line, with no fence or HTML block open.
        scanner.emplace(text, cut.start, cut.start, cut.marksBefore, cut.definitions, true);
        position = cut.start;
    } else {
        // Front matter is no text: its lines give no pieces and no definitions.
        position = frontMatterLength(text);
        scanner.emplace(text, 0, position, 0, MarkdownBlockPreserver::DefinitionScanner(), false);
    }
    // The cut at the resumed line stands: its line is taken without asking.
    bool taking = bool(resumed);
    const qsizetype delta = text.size() - (earlier ? earlier->m_text.size() : 0);
    while (position <= text.size()) {
        qsizetype end = text.indexOf(u'\n', position);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(position, end - position);
        if (!taking && scanner->cutsBefore(position, line)) {
            if (earlier && position >= text.size() - shared.suffix && scan.tookRestOf(*earlier, position, delta, *scanner))
                return scan;
            scan.m_cuts.push_back({position, scanner->marksBefore(), scanner->definitions()});
            scan.m_earlierPieces.push_back(std::nullopt);
        }
        taking = false;
        scanner->take(line);
        position = end + 1;
    }
    scan.m_earlierPieces.push_back(std::nullopt);
    scan.m_definitions = scanner->definitions().definitions();
    scan.m_definitionMarks = scanner->marksToEnd();
    return scan;
}

bool PieceScan::tookRestOf(const PieceScan& earlier, qsizetype position, qsizetype delta, const Scanner& scanner)
{
    const auto found = std::lower_bound(earlier.m_cuts.begin(), earlier.m_cuts.end(), position - delta,
                                        [](const Cut& cut, qsizetype at) { return cut.start < at; });
    if (found == earlier.m_cuts.end() || found->start != position - delta)
        return false;
    // The same state at the same characters: from here on the scans agree.
    // A definition scanner in a fence may differ in the fence it is in.
    const MarkdownBlockPreserver::DefinitionScanner& now = scanner.definitions();
    if (now.inFence() || found->definitions.inFence() || now.inHTML() || found->definitions.inHTML()
        || now.definitions() != found->definitions.definitions())
        return false;
    const qsizetype marksDelta = scanner.marksBefore() - found->marksBefore;
    // The piece that ends here was read anew; each after it is the earlier
    // one after the same cut.
    m_earlierPieces.push_back(std::nullopt);
    for (auto cut = found; cut != earlier.m_cuts.end(); ++cut) {
        m_cuts.push_back({cut->start + delta, cut->marksBefore + marksDelta, cut->definitions});
        m_earlierPieces.push_back(std::size_t(cut - earlier.m_cuts.begin()) + 1);
    }
    m_definitions = earlier.m_definitions;
    m_definitionMarks = earlier.m_definitionMarks + marksDelta;
    return true;
}

void PieceScan::setForms(std::vector<QString> forms, QString definitions)
{
    m_forms = std::move(forms);
    m_formDefinitions = std::move(definitions);
}

RecentTexts<PieceScan>& PieceScan::recent()
{
    static RecentTexts<PieceScan> scans(maxRecentScans);
    return scans;
}

}  // namespace verrin
