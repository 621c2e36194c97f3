#pragma once

// The notice after a publication: a green "Published" and the button
// "Undo…", which asks the window to put back the version from before it
// (the window asks the user first).

#include <QWidget>

class QToolButton;

namespace verrin {

class BrowserModel;

class PublishedNotice : public QWidget {
    Q_OBJECT
public:
    explicit PublishedNotice(BrowserModel& model, QWidget* parent = nullptr);

    QToolButton* undoButton() const { return m_undo; }

private:
    QToolButton* m_undo;
};

}  // namespace verrin
