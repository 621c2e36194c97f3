#pragma once

// What a screen reader learns of the pictures of a page view: an invisible
// child of the viewport over each picture on screen, a graphic named by the
// picture's description (its alt text), described by its title. Pictures
// are drawn into the text, so without these they would be but an object
// character.

#include "Verrin/rendering/PageLayout.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace verrin {

class PictureLabels : public QObject {
    Q_OBJECT
public:
    // One picture's label: takes no events and draws nothing.
    class Label : public QWidget {
    public:
        explicit Label(QWidget* parent);
    };

    // `toViewport` maps document coordinates to the viewport's.
    PictureLabels(QWidget& viewport, std::function<QPointF(QPointF)> toViewport);

    // Labels the pictures `onScreen`; labels of others go.
    void follow(const std::vector<PageLayout::PlacedPicture>& onScreen);
    QList<Label*> labels() const;

private:
    struct Labelled {
        std::shared_ptr<const RemoteImageAttachment> attachment;  // keeps the key an attachment's
        Label* label;
    };

    QPointer<QWidget> m_viewport;
    std::function<QPointF(QPointF)> m_toViewport;
    QHash<const RemoteImageAttachment*, Labelled> m_labels;
};

}  // namespace verrin
