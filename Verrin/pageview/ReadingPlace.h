#pragma once

// The place a reader left a page at, held while the page comes back: the
// paragraph at a text offset stays at the top of the view however its
// layout settles (a first screen followed by the whole page, pictures that
// arrive, a window that takes its size, a tab shown later), until the view
// scrolls by any other hand, the reader's or the program's. The offset of
// the text's end holds the view at the end of the page.

#include <QMetaObject>
#include <QObject>

#include <optional>

namespace verrin {

class LinkTextView;

class ReadingPlace : public QObject {
    Q_OBJECT
public:
    explicit ReadingPlace(LinkTextView& view);

    // Holds the paragraph at `offset` at the top, from now on.
    void hold(int offset);
    void release();
    // The offset held, if any.
    std::optional<int> offset() const { return m_offset; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scrolls to the place once the view is shown and has the text there.
    void apply();
    void scrollToEnd();
    // Applies once the changes of this turn of the event loop are made.
    void applyLater();

    LinkTextView& m_view;
    std::optional<int> m_offset;
    bool m_applying = false;
    bool m_applyQueued = false;
};

}  // namespace verrin
