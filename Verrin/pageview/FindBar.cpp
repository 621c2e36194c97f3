/*
 * Puts a text search under a small bar. The field's text goes to the finder as its query, and the
 * finder's resultsChanged comes back to showResults(), which reads the count and the current match
 * from it. Closing empties the finder's query but leaves the field's words, so open() can search
 * for them again. The finder can be exchanged while the bar is open, and the new one then takes
 * over the field's text.
 */
#include "Verrin/pageview/FindBar.h"

#include "Verrin/pageview/TextFinder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

namespace verrin {

FindBar::FindBar(TextFinder& finder, QWidget* parent)
    : QWidget(parent)
    , m_finder(&finder)
    , m_field(new QLineEdit)
    , m_count(new QLabel)
    , m_previous(new QToolButton)
    , m_next(new QToolButton)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    m_field->setPlaceholderText(tr("Find in page"));
    m_field->setClearButtonEnabled(true);
    m_field->setMaximumWidth(320);
    // The filter sees the field's keys before the field does; eventFilter() depends on that.
    m_field->installEventFilter(this);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    // Arrows drawn by the style, present whatever icon theme the desktop has.
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(tr("Find Previous"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(tr("Find Next"));
    auto* done = new QPushButton(tr("Done"));
    layout->addWidget(m_field, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_count);
    layout->addStretch();
    layout->addWidget(done);
    // Also fires when the clear button empties the field, which ends the search with an empty
    // query.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_finder->setQuery(text); });
    connect(m_previous, &QToolButton::clicked, this, [this] { m_finder->findPrevious(); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_finder->findNext(); });
    connect(done, &QPushButton::clicked, this, &FindBar::close);
    connect(m_finder, &TextFinder::resultsChanged, this, &FindBar::showResults);
    showResults();
    hide();
}

void FindBar::setFinder(TextFinder& finder)
{
    if (&finder == m_finder)
        return;
    // Disconnected before its query is emptied, so the old finder's last change does not reach the
    // bar. The old finder must still be alive at this point.
    disconnect(m_finder, &TextFinder::resultsChanged, this, &FindBar::showResults);
    m_finder->setQuery(QString());
    m_finder = &finder;
    connect(m_finder, &TextFinder::resultsChanged, this, &FindBar::showResults);
    // A closed bar gives the new finder no query, so nothing is searched for until open().
    m_finder->setQuery(isHidden() ? QString() : m_field->text());
    // Refreshes the bar even if setting the query emitted nothing.
    showResults();
}

void FindBar::open()
{
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    // The words of a find closed before are searched for again.
    m_finder->setQuery(m_field->text());
}

void FindBar::step(int direction)
{
    // With no search under way, stepping only opens the bar and does not move. Otherwise a
    // positive direction goes forwards, and zero or less goes back.
    if (isHidden() || m_finder->query().isEmpty())
        open();
    else if (direction > 0)
        m_finder->findNext();
    else
        m_finder->findPrevious();
}

void FindBar::close()
{
    hide();
    // Told while the find still knows where it stopped.
    Q_EMIT closed();
    m_finder->setQuery(QString());
}

QString FindBar::countText(bool searching, int count, std::optional<int> current, bool typed)
{
    // A search still running shows no text, as a count of 0 could not yet be called "No matches".
    if (!typed || searching)
        return {};
    if (count == 0)
        return tr("No matches");
    const QLocale locale;
    if (!current)
        return tr("%1 matches").arg(locale.toString(count));
    // current counts from zero, so 2 among 12 matches reads "3 of 12".
    return tr("%1 of %2").arg(locale.toString(*current + 1), locale.toString(count));
}

void FindBar::showResults()
{
    // Asks the finder and not the field, which keeps its words after a close while the query is
    // empty.
    const bool typed = !m_finder->query().isEmpty();
    m_count->setText(countText(m_finder->isSearching(), m_finder->matchCount(), m_finder->current(), typed));
    const bool stepping = m_finder->matchCount() > 0;
    m_previous->setEnabled(stepping);
    m_next->setEnabled(stepping);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    // Escape and Return in the field are the bar's, before the window's
    // shortcuts on the same keys (Escape cancels an edit).
    if (watched == m_field && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting the override makes Qt send the key on as an ordinary KeyPress instead of
            // triggering a shortcut; the branch below then acts on it.
            event->accept();
            return true;
        }
    }
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                m_finder->findPrevious();
            else
                m_finder->findNext();
            // Returning true keeps the key from reaching the field as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace verrin
