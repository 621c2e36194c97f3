#pragma once

// The video blocks of a page view: a box over each video attachment on
// screen, a child of the viewport that shows the video's player from the
// registry with its controls, and reports to the registry as it enters and
// leaves a window (shown, hidden with its tab or page, scrolled away, gone
// with its page) and when its window closes. A box leaving and one entering
// again within the registry's settling delay keep the video playing; a box
// whose page is left hands its playing video to the mini player.

#include "Verrin/media/VideoPlayback.h"
#include "Verrin/rendering/PageLayout.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class PictureSource;
class VideoSurface;

// What the registry reads of a video attachment.
VideoPlayback::Film filmOf(const RemoteImageAttachment& attachment);

class VideoBox : public QWidget {
    Q_OBJECT
public:
    VideoBox(std::shared_ptr<const RemoteImageAttachment> attachment, VideoPlayback& playback, QWidget* parent);
    ~VideoBox() override;

    const VideoPlayback::Film& film() const { return m_film; }
    VideoSurface& surface() const { return *m_surface; }
    void setPoster(const QImage& poster);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reports a move into `window` (none: out of every window).
    void moveTo(QObject* window);

    std::shared_ptr<const RemoteImageAttachment> m_attachment;
    QPointer<VideoPlayback> m_playback;
    VideoPlayback::Film m_film;
    VideoSurface* m_surface;
    QPointer<QObject> m_shownIn;     // as last reported to the registry
    QPointer<QObject> m_lastWindow;  // the window it was last shown in
    bool m_windowClosing = false;
};

class VideoBoxes : public QObject {
    Q_OBJECT
public:
    // `toViewport` maps document coordinates to the viewport's.
    VideoBoxes(QWidget& viewport, std::function<QPointF(QPointF)> toViewport);
    ~VideoBoxes() override;

    // The registry the boxes take their players from: the shared one unless set.
    void setPlayback(VideoPlayback& playback) { m_playback = &playback; }
    // Places a box over each video `onScreen` and removes the others; a
    // video whose player learned its size is laid out again at its ratio,
    // unless one of its controls is held down (then once it is let go).
    // Called from the page's paint, it does its work on the next turn of
    // the event loop: boxes made, shown or removed and a page laid out again
    // while the page paints would be lost to that paint (and a video taken
    // back from the mini player hides the panel as its box is made).
    void follow(const std::vector<PageLayout::PlacedPicture>& onScreen, PictureSource* pictures, PageLayout* layout);
    // Removes every box, and a follow not yet done.
    void clear();
    QList<VideoBox*> boxes() const;

private:
    struct Boxed {
        std::shared_ptr<const RemoteImageAttachment> attachment;
        VideoBox* box = nullptr;
    };
    struct Followed {
        std::vector<PageLayout::PlacedPicture> onScreen;
        PictureSource* pictures = nullptr;
        QPointer<PageLayout> layout;
    };
    void followLatest();
    void learnAspect(const Boxed& boxed, PictureSource* pictures, PageLayout* layout);
    void removeBoxes();
    VideoPlayback& playback() const { return m_playback ? *m_playback : VideoPlayback::shared(); }

    QPointer<QWidget> m_viewport;
    std::function<QPointF(QPointF)> m_toViewport;
    QPointer<VideoPlayback> m_playback;
    QHash<const RemoteImageAttachment*, Boxed> m_boxes;
    // The latest follow asked for, until the next turn does it.
    std::optional<Followed> m_latest;
};

}  // namespace verrin
