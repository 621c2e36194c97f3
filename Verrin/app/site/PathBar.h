#pragma once

// The thin strip above the page that tells where the page lies: buttons for
// the pages that enclose it (its site's root, or the folders above a local
// file; folded into a "…" menu when the row is narrow), its title (a menu
// with its declared link when it has one), its byline, and at its right end
// the sequence or trail control; the page's "Listen" control beside the
// byline, and the shared audio player's bar while it holds an episode. It
// shows what PathBarContent works out for the window's model and follows
// the model's and the player's changes; every click goes to the model or the
// player. Without a web or file page, or while editing, it shows the audio
// bar alone while an episode is loaded, and is hidden otherwise.

#include "Verrin/app/site/PathBarContent.h"
#include "Verrin/browser/Trail.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace verrin {

class AudioBar;
class AudioPlayer;
class BrowserModel;
class PageAudio;

class PathBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 28;
    static constexpr int controlWidth = 180;

    explicit PathBar(BrowserModel& model, QWidget* parent = nullptr);

    const PathBarContent& content() const { return m_content; }
    // The enclosing pages' row as shown: a button per page shown and one
    // "…" menu for those folded into it.
    QWidget* enclosingRow() const { return m_enclosing; }
    // The sequence or trail control, or none.
    QWidget* control() const { return m_control; }
    AudioBar* audioBar() const { return m_audioBar; }
    PageAudio* pageAudio() const { return m_pageAudio; }

public Q_SLOTS:
    void refresh();
    // Refreshes once the events of this turn of the event loop are handled.
    void scheduleRefresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the control shows: rebuilt only when it changes, so that an
    // open contents popup survives the model's other changes.
    struct ControlState {
        PathBarContent::Control kind = PathBarContent::Control::none;
        QString name;
        std::optional<Trail> trail;
        bool canGoPrevious = false;
        bool canGoNext = false;
        bool hasPlace = false;
        friend bool operator==(const ControlState&, const ControlState&) = default;
    };

    void showContent();
    void showControl(const ControlState& state);
    // The first form of the enclosing pages that leaves the title its room.
    void arrangeEnclosing();
    QWidget* enclosingForm(const std::optional<std::pair<int, int>>& folded);

    QPointer<BrowserModel> m_model;
    AudioPlayer& m_player;
    PathBarContent m_content;
    ControlState m_controlState;
    QHBoxLayout* m_row;
    QWidget* m_enclosing = nullptr;
    QWidget* m_title = nullptr;
    QWidget* m_byline = nullptr;
    PageAudio* m_pageAudio;
    AudioBar* m_audioBar;
    QWidget* m_slot;
    QWidget* m_control = nullptr;
    std::optional<std::pair<int, int>> m_folded;
    bool m_refreshScheduled = false;
};

}  // namespace verrin
