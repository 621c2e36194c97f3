#pragma once

// The back or the forward button: a click goes one page, and its menu lists
// the pages of that list (the nearest first) to go several at once.

#include <QStringList>
#include <QToolButton>

namespace verrin {

class HistoryButton : public QToolButton {
    Q_OBJECT
public:
    // A longer list is cut here: nobody picks the 50th page from a menu.
    static constexpr qsizetype maxMenuEntries = 20;

    HistoryButton(const QIcon& icon, const QString& help, QWidget* parent = nullptr);

    // The titles of the pages of the list, the nearest first; none disables the button.
    void setEntries(const QStringList& titles);

Q_SIGNALS:
    // Go `steps` pages (1 for the nearest).
    void go(int steps);

private:
    QStringList m_titles;
};

}  // namespace verrin
