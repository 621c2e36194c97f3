#pragma once

// The bar under a page's toolbar for finding words in the page, or in the
// editor shown in its place: a field searched as the user types, the count
// of matches and which one is current, buttons for the previous and next
// match, and Done. Return finds the next match, Shift+Return the previous,
// Escape closes the bar; closing it ends the find and clears its highlights.

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace verrin {

class TextFinder;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(TextFinder& finder, QWidget* parent = nullptr);

    // Searches with `finder` from now on, for the words in the field while
    // the bar is open; the finder before ends its find.
    void setFinder(TextFinder& finder);
    TextFinder& finder() const { return *m_finder; }

    // Shows the bar with the focus in its field, the words there selected.
    void open();
    void close();
    // Find Next (`direction` 1) and Find Previous (-1): without words to
    // step through, the bar opens to take them.
    void step(int direction);

    QLineEdit* field() const { return m_field; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }

    // "3 of 120", "No matches", or nothing before words are typed.
    static QString countText(bool searching, int count, std::optional<int> current, bool typed);

Q_SIGNALS:
    // The bar is closing, its find not yet ended; the page (or the text
    // the find stopped in) takes the focus back.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showResults();

    TextFinder* m_finder;
    QLineEdit* m_field;
    QLabel* m_count;
    QToolButton* m_previous;
    QToolButton* m_next;
};

}  // namespace verrin
