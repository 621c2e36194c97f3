#pragma once

// The one mark shared by all windows: a page, or a passage of it, that
// words selected on another page can be linked to. It is kept while the
// program runs (not between runs), replaced by each new mark and emptied
// only when the user forgets it. A marked passage is addressed with a text
// fragment ("#:~:text=..."), which names a range of a shown page's text.

#include "base/URL.h"

#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace verrin {

class BrowserModel;

class LinkMark : public QObject {
    Q_OBJECT
public:
    struct Target {
        // The marked page's address as it was loaded.
        URL url;
        // The page's title when it was marked.
        QString title;
        // The marked words with white space made single spaces; none for the page itself.
        std::optional<QString> passage;

        // Where a link to the target points: the page's address without its
        // fragment, with a text directive for the passage when there is one.
        URL linkAddress() const;
        friend bool operator==(const Target&, const Target&) = default;
    };

    static LinkMark& shared();

    const std::optional<Target>& target() const { return m_target; }
    // Notifies only a change.
    void setTarget(std::optional<Target> target);

Q_SIGNALS:
    void targetChanged();

private:
    std::optional<Target> m_target;
};

// The value of a text directive for `passage`: its words percent-encoded,
// or for more than eight words the first four and the last four with a
// plain comma between.
QString textDirective(const QString& passage);

// Marks the page `model` shows, or the passage `words` of it, and tells the
// window so in a notice. Nothing happens without a page, for an error page
// or on the start page.
void markPage(BrowserModel& model, const std::optional<QString>& words);

}  // namespace verrin
