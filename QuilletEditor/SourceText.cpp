#include "QuilletEditor/SourceText.h"

#include "QuilletEditor/RecentTexts.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace verrin {
namespace {

// The length of the line ending at `at` in `text`, or 0: the document makes
// a block break of each of these (its frame marks included).
qsizetype endingLength(QStringView text, qsizetype at)
{
    switch (text[at].unicode()) {
    case u'\r':
        return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::ParagraphSeparator:
    case 0xFDD0:
    case 0xFDD1:
        return 1;
    default:
        return 0;
    }
}

// Removals kept at most: each holds the text it took, and only the latest
// are undone in practice; a long session would otherwise keep every one.
constexpr qsizetype maxRemovals = 256;

// The offsets in `text` from `from` to `to` where a CR LF starts.
std::vector<qsizetype> pairsIn(QStringView text, qsizetype from, qsizetype to)
{
    std::vector<qsizetype> pairs;
    for (qsizetype at = from; at < std::min(to, text.size() - 1); ++at) {
        if (text[at] == u'\r' && text[at + 1] == u'\n')
            pairs.push_back(at++);
    }
    return pairs;
}

// `text` with each line ending as `lineBreak`.
QString withBreaks(QStringView text, QChar lineBreak)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype ending = endingLength(text, at);
        result += ending ? lineBreak : text[at];
        at += std::max<qsizetype>(1, ending);
    }
    return result;
}

// The document's raw characters from `position`, at most `length` of them,
// a block break as a paragraph separator; the final block's break, which
// is no character of the text, is left out.
QString documentStretch(const QTextDocument& document, int position, int length)
{
    const int end = std::min(position + length, document.characterCount() - 1);
    QString stretch;
    for (QTextBlock block = document.findBlock(position); block.isValid() && block.position() < end;
         block = block.next()) {
        const QString text = block.text();
        const int from = std::max(position - block.position(), 0);
        const int to = std::min(end - block.position(), block.length());
        stretch += QStringView(text).mid(from, std::max(std::min(to, int(text.size())) - from, 0));
        if (to > text.size())
            stretch += QChar::ParagraphSeparator;
    }
    return stretch;
}

// What changed between two stretches: what is left of each once their
// common start (`head` characters long) and common end are taken away.
struct Difference {
    qsizetype head = 0;
    QString gone;
    QString typed;
};

Difference differenceOf(const QString& before, const QString& after)
{
    const TextAgreement shared = TextAgreement::of(before, after);
    const auto middle = [&](const QString& text) {
        return text.mid(shared.prefix, text.size() - shared.prefix - shared.suffix);
    };
    return {shared.prefix, middle(before), middle(after)};
}

bool isLineBreak(QStringView ending)
{
    return ending == u"\r\n" || ending == u"\r" || ending == u"\n";
}

}  // namespace

SourceText::SourceText(QString text) : m_text(std::move(text)), m_pairs(pairsIn(m_text, 0, m_text.size())) {}

QString SourceText::shown() const
{
    return withBreaks(m_text, u'\n');
}

bool SourceText::setText(const QString& text)
{
    if (text == m_text)
        return false;
    m_text = text;
    m_pairs = pairsIn(m_text, 0, m_text.size());
    m_removals.clear();
    return true;
}

bool SourceText::apply(const QTextDocument& document, int position, int removed, int added)
{
    const qsizetype oldStart = storedPosition(position);
    const qsizetype oldEnd = storedPosition(position + removed);
    const QString before = withBreaks(QStringView(m_text).mid(oldStart, oldEnd - oldStart), QChar::ParagraphSeparator);
    // Formats and a range wider than the edit report characters that stay.
    const QString after = documentStretch(document, position, added);
    const Difference difference = differenceOf(before, after);
    if (difference.gone.isEmpty() && difference.typed.isEmpty())
        return false;

    const int at = position + int(difference.head);
    const qsizetype start = storedPosition(at);
    const qsizetype end = storedPosition(at + int(difference.gone.size()));
    const std::optional<QString> restored = takeRemoval(at, difference.typed);
    const QString replacement = restored ? *restored : storedLines(difference.typed, start);
    remember({at, difference.gone, m_text.mid(start, end - start)});
    replaceStored(start, end, replacement);
    return true;
}

qsizetype SourceText::storedPosition(int shown) const
{
    if (shown <= 0)
        return 0;
    return std::min(shown + pairsBefore(shown), m_text.size());
}

int SourceText::shownPosition(qsizetype stored) const
{
    const qsizetype at = std::clamp<qsizetype>(stored, 0, m_text.size());
    // A CR LF that starts before `at` counts one unit less, also the one `at` is inside.
    const auto pairs = std::lower_bound(m_pairs.cbegin(), m_pairs.cend(), at) - m_pairs.cbegin();
    return int(at - pairs);
}

qsizetype SourceText::pairsBefore(qsizetype shown) const
{
    // The CR LF at index i is shown at m_pairs[i] - i, which grows with i.
    qsizetype low = 0, high = qsizetype(m_pairs.size());
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (m_pairs[std::size_t(middle)] - middle < shown)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void SourceText::replaceStored(qsizetype start, qsizetype end, const QString& replacement)
{
    m_text.replace(start, end - start, replacement);
    // A CR just before the edit may pair with an LF put in at its start.
    const qsizetype from = std::max<qsizetype>(start - 1, 0);
    const auto first = std::lower_bound(m_pairs.begin(), m_pairs.end(), from);
    const auto last = std::lower_bound(first, m_pairs.end(), end);
    const qsizetype growth = replacement.size() - (end - start);
    for (auto after = last; after != m_pairs.end(); ++after)
        *after += growth;
    const std::vector<qsizetype> pairs = pairsIn(m_text, from, start + replacement.size());
    const auto at = m_pairs.erase(first, last);
    m_pairs.insert(at, pairs.cbegin(), pairs.cend());
}

QString SourceText::storedLines(const QString& shown, qsizetype storedStart) const
{
    if (!shown.contains(QChar::ParagraphSeparator))
        return shown;
    QString stored = shown;
    return stored.replace(QChar::ParagraphSeparator, typedLineEnding(storedStart));
}

// The ending of the line at `start`, or on the last line, which has none,
// that of the line before; a line feed where that is none or no line break
// (a paragraph separator).
QString SourceText::typedLineEnding(qsizetype start) const
{
    qsizetype at = start;
    while (at < m_text.size() && !endingLength(m_text, at))
        ++at;
    if (at == m_text.size()) {
        at = start;
        while (at > 0 && !endingLength(m_text, at - 1))
            --at;
        if (at == 0)
            return QStringLiteral("\n");
        at -= at >= 2 && m_text[at - 2] == u'\r' && m_text[at - 1] == u'\n' ? 2 : 1;
    }
    const QString ending = m_text.mid(at, endingLength(m_text, at));
    return isLineBreak(ending) ? ending : QStringLiteral("\n");
}

void SourceText::remember(Removal removal)
{
    if (!removal.shown.contains(QChar::ParagraphSeparator))
        return;
    if (m_removals.size() == maxRemovals)
        m_removals.removeFirst();
    m_removals.append(std::move(removal));
}

std::optional<QString> SourceText::takeRemoval(int shownPosition, const QString& shown)
{
    if (!shown.contains(QChar::ParagraphSeparator))
        return std::nullopt;
    for (qsizetype index = m_removals.size() - 1; index >= 0; --index)
        if (m_removals[index].shownPosition == shownPosition && m_removals[index].shown == shown)
            return m_removals.takeAt(index).stored;
    return std::nullopt;
}

void pressSourceKey(QKeyEvent* event, const std::function<void(QKeyEvent*)>& press)
{
    const bool softReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers().testFlag(Qt::ShiftModifier);
    if (!softReturn)
        return press(event);
    QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text());
    press(&plain);
    event->setAccepted(plain.isAccepted());
}

}  // namespace verrin
