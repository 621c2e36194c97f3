#pragma once

// The controls at the right end of the path bar that step through a series
// of pages: SequenceControl for the page's own sequence or its site's table
// of contents (whose name opens the contents), TrailControl for a reading
// trail (with a counter and the list of its links). The model does the
// stepping; the controls show the state they were built with, and the path
// bar builds them again when it changes.

#include "Verrin/browser/Trail.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

namespace verrin {

class BrowserModel;
class ElidedLabel;
class TOCBrowser;

class TrailControl : public QWidget {
    Q_OBJECT
public:
    TrailControl(const Trail& trail, BrowserModel& model, QWidget* parent = nullptr);

    QToolButton* backButton() const { return m_back; }
    QToolButton* listButton() const { return m_list; }
    QLabel* counter() const { return m_counter; }
    QToolButton* forwardButton() const { return m_forward; }

private:
    QToolButton* m_back;
    QToolButton* m_list;
    QLabel* m_counter;
    QToolButton* m_forward;
};

class SequenceControl : public QWidget {
    Q_OBJECT
public:
    SequenceControl(const QString& name, BrowserModel& model, QWidget* parent = nullptr);

    QToolButton* backButton() const { return m_back; }
    // The name: a button that shows the site's contents when the page has
    // a place in them, else a label.
    QWidget* nameItem() const { return m_name; }
    QToolButton* forwardButton() const { return m_forward; }
    // The contents' popup while it is shown.
    QFrame* contentsPopup() const { return m_popup; }
    TOCBrowser* contents() const;
    void showContents();

private:
    QPointer<BrowserModel> m_model;
    QToolButton* m_back;
    QWidget* m_name;
    QToolButton* m_forward;
    QPointer<QFrame> m_popup;
};

}  // namespace verrin
