#pragma once

// The contents of a page's site, as the sequence control's popup shows them:
// the pages of the page's collection as a list, with the page itself
// checked and centred, or, for a dated collection, a month calendar whose
// days with pages are buttons. Choosing a page emits `open`; the browser
// changes nothing else.

#include "Verrin/site/TOCPlace.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QListWidget;

namespace verrin {

class TOCCalendarView;

class TOCBrowser : public QWidget {
    Q_OBJECT
public:
    // The width it is shown at; a list is also this high.
    static constexpr int shownWidth = 280;
    static constexpr int listHeight = 420;

    TOCBrowser(const TOCPlace& place, const std::optional<QDateTime>& pageDate, QWidget* parent = nullptr);

    // One of the two, by the collection.
    QListWidget* list() const { return m_list; }
    TOCCalendarView* calendar() const { return m_calendar; }

Q_SIGNALS:
    void open(const URL& address);

private:
    QListWidget* m_list = nullptr;
    TOCCalendarView* m_calendar = nullptr;
};

}  // namespace verrin
