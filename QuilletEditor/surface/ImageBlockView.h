#pragma once

// A picture or video line of the page, shown between the text blocks: the
// picture (a video's poster) at the editor's width and at most 320 pixels
// high, a placeholder while it loads or when it cannot be had, a play mark
// on videos, the "ALT" badge that opens the description sheet, and, when
// selected, a tinted border and a delete button. A click selects the block
// or deselects it. Local picture data with several frames plays while the
// desktop lets animations play. The view only shows and reports: every
// change goes back through its three closures.

#include "QuilletEditor/surface/AltTextSheet.h"

#include "base/URL.h"
#include "base/motion/AnimatedFrames.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace verrin {

class PictureLoader;

class ImageBlockView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxHeight = 320;
    static constexpr int placeholderHeight = 180;
    // Frames of an animation are decoded no larger than this.
    static constexpr int largestFramePixels = 1200;

    struct Block {
        QString url;  // as absolute as the page's address makes it
        std::optional<QByteArray> localData;
        std::optional<QString> video;
        QString alt;
    };
    struct Actions {
        std::function<void()> onDelete;
        std::function<void()> onSelect;
        std::function<void(const QString&)> onEditAlt;
    };

    ImageBlockView(Block block, QColor tint, std::optional<URL> page, PictureLoader* loader, Actions actions,
                   QWidget* parent = nullptr);
    ~ImageBlockView() override;

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isVideo() const { return m_block.video.has_value(); }
    // The picture shown now: none while it loads or when it failed.
    const QImage& picture() const { return m_picture; }
    bool loadFailed() const { return m_failed; }
    bool isAnimating() const;
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* altBadge() const { return m_badge; }
    // Opens the description sheet (the badge's action).
    void editDescription();
    AltTextSheet* altSheet() const { return m_sheet; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Shows the picture at the block's address, kept or once loaded.
    void loadPicture(PictureLoader* loader, const std::optional<URL>& page);
    void describe();
    void placeButtons();
    void followMotion();
    // Shows the picture of the block's local data, decoded by the loader,
    // or when the data is no picture, the one at its address.
    void decodeLocalData(PictureLoader* loader, const std::optional<URL>& page);
    void showStill(const QImage& still);

    Block m_block;
    QColor m_tint;
    Actions m_actions;
    bool m_selected = false;
    QImage m_picture;
    // The still picture of local data, shown when its animation is not playing.
    QImage m_still;
    bool m_failed = false;
    std::optional<AnimatedFrames> m_animation;
    std::unique_ptr<AnimatedFrames::Playback> m_playback;
    QToolButton* m_delete;
    QToolButton* m_badge;
    QPointer<AltTextSheet> m_sheet;
};

}  // namespace verrin
