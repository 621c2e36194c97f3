/*
 * Keeps an accessible child widget over each picture currently on screen. A call to follow carries
 * the labels still wanted from the old table into a new one, creates those that are absent, and
 * deletes what remains in the old one. Both tables are keyed by attachment address, and a factory
 * installed with the first label presents the widgets to accessibility clients as graphics.
 */
#include "Verrin/pageview/PictureLabels.h"

#include "Verrin/rendering/RemoteImageAttachment.h"

#include <QAccessibleWidget>

namespace verrin {

namespace {

QAccessibleInterface* labelAccessible(const QString&, QObject* object)
{
    // Label declares no Q_OBJECT, so qobject_cast cannot single it out; returning null for other
    // objects lets Qt go on to its remaining factories.
    if (auto* label = dynamic_cast<PictureLabels::Label*>(object))
        return new QAccessibleWidget(label, QAccessible::Graphic);
    return nullptr;
}

}  // namespace

PictureLabels::Label::Label(QWidget* parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(labelAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

PictureLabels::PictureLabels(QWidget& viewport, std::function<QPointF(QPointF)> toViewport)
    : QObject(&viewport), m_viewport(&viewport), m_toViewport(std::move(toViewport))
{
}

void PictureLabels::follow(const std::vector<PageLayout::PlacedPicture>& onScreen)
{
    if (!m_viewport)
        return;
    QHash<const RemoteImageAttachment*, Labelled> kept;
    for (const PageLayout::PlacedPicture& placed : onScreen) {
        // Taking the entry out means that after the loop m_labels holds just the labels to delete.
        // An unknown key yields a value-initialised entry whose label is null.
        Labelled labelled = m_labels.take(placed.attachment.get());
        if (!labelled.label) {
            labelled = {placed.attachment, new Label(m_viewport)};
            labelled.label->setAccessibleName(placed.attachment->alt);
            labelled.label->setAccessibleDescription(placed.attachment->title.value_or(QString()));
            // A child added to a parent that is already visible stays hidden until it is shown.
            labelled.label->show();
        }
        // Rounds outwards to whole pixels: a left edge at 10.4 with width 20.2 covers 10 to 31.
        labelled.label->setGeometry(QRectF(m_toViewport(placed.rect.topLeft()), placed.rect.size()).toAlignedRect());
        kept.insert(placed.attachment.get(), labelled);
    }
    for (const Labelled& gone : std::as_const(m_labels))
        delete gone.label;
    m_labels = std::move(kept);
}

QList<PictureLabels::Label*> PictureLabels::labels() const
{
    QList<Label*> labels;
    for (const Labelled& labelled : m_labels)
        labels.append(labelled.label);
    return labels;
}

}  // namespace verrin
