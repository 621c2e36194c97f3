/*
 * Searches several text edits as one sequence of matches and shows the result in them. A search
 * asks for the texts, hooks up each one and collects its matches in order, then picks the current
 * match and redraws the marks. Edits, hiding or destruction of a searched text queue one new
 * search, while stepping only moves the current index and redraws. The index in m_current refers
 * to m_matches, so the two are replaced together.
 */
#include "Verrin/pageview/TextEditFinder.h"

#include "Verrin/pageview/FindStep.h"
#include "Verrin/pageview/PageFinder.h"
#include "Verrin/pageview/PageHighlights.h"
#include "base/FoldedText.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>

namespace verrin {
namespace {

// QPlainTextEdit does not derive from QTextEdit, so each needs its own cast; null tells search to
// skip the widget.
QTextDocument* documentOf(QWidget* text)
{
    if (auto* rich = qobject_cast<QTextEdit*>(text))
        return rich->document();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(text))
        return plain->document();
    return nullptr;
}

void setMarks(QWidget* text, const QList<QTextEdit::ExtraSelection>& marks)
{
    if (auto* rich = qobject_cast<QTextEdit*>(text))
        rich->setExtraSelections(marks);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(text))
        plain->setExtraSelections(marks);
}

// Selects `cursor` in its text and brings it into view, also in the scroll
// areas the text sits in (the rich editor's column of blocks).
void select(QWidget* text, const QTextCursor& cursor)
{
    QRect shown;
    if (auto* rich = qobject_cast<QTextEdit*>(text)) {
        rich->setTextCursor(cursor);
        rich->ensureCursorVisible();
        shown = rich->cursorRect();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(text)) {
        plain->setTextCursor(cursor);
        plain->ensureCursorVisible();
        shown = plain->cursorRect();
    }
    // The cursor rectangle is in viewport coordinates, so it is mapped from the viewport and not
    // from the text edit. The caller must pass one of the two edit types, or this cast gives null.
    const QWidget* viewport = qobject_cast<QAbstractScrollArea*>(text)->viewport();
    for (QWidget* outer = text->parentWidget(); outer; outer = outer->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(outer);
        // mapTo needs the area's content widget to be an ancestor of the text, which this check
        // ensures.
        if (!area || !area->widget() || !area->widget()->isAncestorOf(text))
            continue;
        const QPoint centre = viewport->mapTo(area->widget(), shown.center());
        // Keeps a third of the area's height free around the match where the content allows: 200
        // pixels above and below in an area 600 high.
        area->ensureVisible(centre.x(), centre.y(), 0, area->viewport()->height() / 3);
    }
}

QTextEdit::ExtraSelection mark(QTextDocument* document, int from, int to, PageHighlights::Layer layer)
{
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return {cursor, PageHighlights::format(layer)};
}

}  // namespace

TextEditFinder::TextEditFinder(Texts texts, QObject* parent) : TextFinder(parent), m_texts(std::move(texts)) {}

TextEditFinder::~TextEditFinder()
{
    clearMarks();
}

void TextEditFinder::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    search();
}

QWidget* TextEditFinder::currentText() const
{
    // The text of a match can be destroyed before the queued search runs, which leaves its pointer
    // null; the first text then stands in.
    if (m_current && m_matches[size_t(*m_current)].text)
        return m_matches[size_t(*m_current)].text;
    const QList<QWidget*> texts = m_texts();
    return texts.isEmpty() ? nullptr : texts.front();
}

void TextEditFinder::findNext()
{
    step(1);
}

void TextEditFinder::findPrevious()
{
    step(-1);
}

void TextEditFinder::clearMarks()
{
    for (const QPointer<QWidget>& text : std::as_const(m_searched)) {
        if (!text)
            continue;
        // Undoes what search attached, so that a text searched again is not connected twice and
        // one dropped from the list no longer triggers searches.
        setMarks(text, {});
        text->removeEventFilter(this);
        disconnect(text, nullptr, this, nullptr);
        if (QTextDocument* document = documentOf(text))
            disconnect(document, nullptr, this, nullptr);
    }
    m_searched.clear();
}

void TextEditFinder::search()
{
    // Cancels a search still queued, since this one already covers its changes; the queued call
    // finds the flag down and does nothing.
    m_searchScheduled = false;
    clearMarks();
    // A match that was current stays so, as far as the texts allow.
    const std::optional<Match> was = m_current ? std::optional(m_matches[size_t(*m_current)]) : std::nullopt;
    m_matches.clear();
    m_current.reset();
    // With no words to find, no text is watched either, and the signal is sent here because
    // showMatches is not reached.
    if (m_query.isEmpty()) {
        Q_EMIT resultsChanged();
        return;
    }
    for (QWidget* text : m_texts()) {
        QTextDocument* document = documentOf(text);
        if (!document)
            continue;
        m_searched.append(text);
        // After an edit, or once a text goes (the editor's mode changed), the texts are searched again.
        connect(document, &QTextDocument::contentsChanged, this, &TextEditFinder::scheduleSearch);
        connect(text, &QObject::destroyed, this, &TextEditFinder::scheduleSearch);
        text->installEventFilter(this);
        // The limit applies to all texts together: if earlier texts left 3 places, this one adds
        // at most 3 matches.
        const std::size_t room = PageFinder::maximumMatches - m_matches.size();
        for (const auto& [from, to] : FoldedText(document->toPlainText()).findAll(m_query, room))
            m_matches.push_back({text, from, to});
    }
    if (!m_matches.empty()) {
        m_current = 0;
        if (was) {
            // Picks the first match in the same text at or after the old offset. With the old one
            // at 40 and new ones at 10, 38 and 55, the one at 55 becomes current; if none follows,
            // the very first match stays current.
            for (std::size_t index = 0; index < m_matches.size(); ++index)
                if (m_matches[index].text == was->text && m_matches[index].from >= was->from) {
                    m_current = int(index);
                    break;
                }
        }
    }
    showMatches();
}

bool TextEditFinder::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden text may mean that the editor now shows others, so the list is asked for again.
    if (event->type() == QEvent::Hide)
        scheduleSearch();
    return TextFinder::eventFilter(watched, event);
}

void TextEditFinder::scheduleSearch()
{
    // Several changes in one turn of the event loop share a single queued search, because the flag
    // is already up for all but the first.
    if (std::exchange(m_searchScheduled, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (m_searchScheduled)
            search();
    }, Qt::QueuedConnection);
}

void TextEditFinder::step(int direction)
{
    if (m_matches.empty())
        return;
    m_current = steppedMatch(m_current, int(m_matches.size()), direction);
    showMatches();
}

void TextEditFinder::showMatches()
{
    // Each searched text gets its list even when it is empty, since setting the list replaces the
    // old marks and so removes outdated ones.
    for (const QPointer<QWidget>& text : std::as_const(m_searched)) {
        if (!text)
            continue;
        QTextDocument* document = documentOf(text);
        QList<QTextEdit::ExtraSelection> marks;
        for (std::size_t index = 0; index < m_matches.size(); ++index) {
            const Match& match = m_matches[index];
            if (match.text != text)
                continue;
            // Comparing with an empty m_current is false, so without a current match nothing is
            // selected or scrolled.
            const bool current = m_current == int(index);
            marks.append(mark(document, match.from, match.to,
                current ? PageHighlights::Layer::currentMatch : PageHighlights::Layer::match));
            if (current) {
                QTextCursor cursor(document);
                cursor.setPosition(match.from);
                cursor.setPosition(match.to, QTextCursor::KeepAnchor);
                select(text, cursor);
            }
        }
        setMarks(text, marks);
    }
    Q_EMIT resultsChanged();
}

}  // namespace verrin
