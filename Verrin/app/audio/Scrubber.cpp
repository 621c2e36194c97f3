/*
 * Draws the playback position as a bar and turns drags, arrow keys and assistive actions into
 * seeks on the player. A press only records its point; after enough movement m_dragged holds a
 * fraction, which the bar shows in place of the player's time until the release clears it and
 * seeks. Keys and screen reader actions share stepForward() and stepBack() and leave the drag
 * state alone. A PlayerFollower calls follow() so that the bar is repainted as the player changes.
 */
#include "Verrin/app/audio/Scrubber.h"

#include "Verrin/app/audio/AudioControls.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/media/AudioTimes.h"
#include "base/motion/DesktopMotion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace verrin {

namespace {

// The bar itself, centred in the scrubber's height, before it grows.
constexpr double scrubberTrackThickness = 4;
constexpr int scrubberGrowthMilliseconds = 200;
constexpr std::chrono::seconds scrubberSpokenInterval{1};

// A slider to assistive technology, named "Position", its value the time in
// words, stepped as the arrow keys step it.
class ScrubberAccessibility : public QAccessibleWidget {
public:
    explicit ScrubberAccessibility(Scrubber* scrubber) : QAccessibleWidget(scrubber, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return scrubber()->spokenValue();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        // Other names go to the base class, whose own actions were appended to the list in
        // actionNames().
        if (name == increaseAction())
            scrubber()->stepForward();
        else if (name == decreaseAction())
            scrubber()->stepBack();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    Scrubber* scrubber() const { return static_cast<Scrubber*>(widget()); }
};

QAccessibleInterface* scrubberAccessibility(const QString&, QObject* object)
{
    // Qt asks this factory about objects of other classes too; null leaves those to the other
    // factories.
    auto* scrubber = qobject_cast<Scrubber*>(object);
    return scrubber ? new ScrubberAccessibility(scrubber) : nullptr;
}

}  // namespace

Scrubber::Scrubber(AudioPlayer& player, QWidget* parent) : QWidget(parent), m_player(player)
{
    // The static's initialiser runs once, with the first scrubber, so later ones do not install
    // the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(&scrubberAccessibility);
        return true;
    }();
    Q_UNUSED(accessible);
    setFixedHeight(barHeight);
    setMinimumWidth(barHeight * 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Position"));
    m_growth.setDuration(scrubberGrowthMilliseconds);
    m_growth.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_growth, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toDouble();
        update();
    });
    m_spoken.setInterval(scrubberSpokenInterval);
    connect(&m_spoken, &QTimer::timeout, this, [this] {
        QAccessibleValueChangeEvent told(this, spokenValue());
        QAccessible::updateAccessibility(&told);
    });
    new PlayerFollower(player, this, [this] { follow(); });
}

void Scrubber::follow()
{
    // Being disabled also keeps mouse and key input out while there is no length to turn a
    // fraction into seconds.
    setEnabled(m_player.duration().has_value());
    // The spoken value moves with the time only while a screen reader listens.
    if (QAccessible::isActive() && m_player.isPlaying())
        m_spoken.start();
    else
        m_spoken.stop();
    update();
}

// A drag wins over the player's time, so the bar stays under the pointer while playback goes on.
// Otherwise 65 seconds of 240 gives about 0.27. An unknown or zero length gives 0, which also
// avoids the division.
double Scrubber::shownFraction(AudioPlayer::Instant now) const
{
    if (m_dragged)
        return *m_dragged;
    const std::optional<double>& duration = m_player.duration();
    if (!duration || *duration <= 0)
        return 0;
    return std::clamp(m_player.currentPosition(now) / *duration, 0.0, 1.0);
}

QString Scrubber::spokenValue() const
{
    const std::optional<double>& duration = m_player.duration();
    if (!duration)
        return {};
    // The smaller of the two is spoken, so a position slightly past the end is never read as more
    // than the length.
    return tr("%1 of %2").arg(spokenTime(std::min(*duration, m_player.currentPosition())), spokenTime(*duration));
}

void Scrubber::stepForward()
{
    m_player.seek(m_player.playerTime() + AudioPlayer::skipForward);
}

void Scrubber::stepBack()
{
    m_player.seek(m_player.playerTime() - AudioPlayer::skipBack);
}

double Scrubber::fractionAt(double x) const
{
    // With a width of 200, x = 50 gives 0.25, and a pointer beyond either end is held at 0 or 1. A
    // width below 1 is not divided by.
    const double fraction = width() < 1 ? x : x / width();
    return std::clamp(fraction, 0.0, 1.0);
}

// The one place m_dragged changes, so each change is repainted and signalled. Setting the value it
// already has does nothing, which covers the release of a plain click: none replaces none.
void Scrubber::setDragged(std::optional<double> fraction)
{
    if (fraction == m_dragged)
        return;
    // Both are worked out before m_dragged is overwritten. Moving from one fraction to another is
    // neither, so the bar's growth is not restarted during a drag.
    const bool started = fraction && !m_dragged;
    const bool ended = !fraction && m_dragged;
    m_dragged = fraction;
    if (started)
        growTo(draggedScale);
    else if (ended)
        growTo(1);
    update();
    Q_EMIT scrubbedChanged(m_dragged);
}

void Scrubber::growTo(double scale)
{
    // A running animation has to stop first, or its later values would overwrite the scale set
    // directly below. Starting from the current scale lets a drag released at 1.6 shrink from
    // there without a jump.
    m_growth.stop();
    if (DesktopMotion::shared().reduced()) {
        m_scale = scale;
        update();
        return;
    }
    m_growth.setStartValue(m_scale);
    m_growth.setEndValue(scale);
    m_growth.start();
}

void Scrubber::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double thickness = scrubberTrackThickness * m_scale;
    // Centred in the widget, so the bar grows both ways: at scale 2 it is 8 thick and starts at 7
    // in the height of 22.
    const QRectF track(0, (height() - thickness) / 2, width(), thickness);
    QColor rest = tintColor(Tint::secondary, palette());
    rest.setAlphaF(0.25f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rest);
    painter.drawRoundedRect(track, thickness / 2, thickness / 2);
    const QRectF played(track.left(), track.top(), track.width() * shownFraction(AudioPlayer::Clock::now()),
        track.height());
    painter.setBrush(isEnabled() ? palette().color(QPalette::Highlight) : tintColor(Tint::secondary, palette()));
    painter.drawRoundedRect(played, thickness / 2, thickness / 2);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // The half pixel inset keeps the one pixel pen wholly inside the widget's edge.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void Scrubber::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressedAt = event->position();
}

void Scrubber::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt)
        return QWidget::mouseMoveEvent(event);
    // The distance counts only until the drag begins: 5 pixels do nothing, 6 start it, and after
    // that the pointer may come back near the press without ending it.
    if (m_dragged || QLineF(*m_pressedAt, event->position()).length() >= dragThreshold)
        setDragged(fractionAt(event->position().x()));
}

void Scrubber::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return QWidget::mouseReleaseEvent(event);
    m_pressedAt.reset();
    // Copied before setDragged() clears it, so listeners hear that the drag is over before the
    // player seeks. A click without a drag leaves it empty and seeks nowhere. The length is
    // checked again as it may have gone meanwhile; 0.5 of 240 seconds seeks to 120.
    const std::optional<double> fraction = m_dragged;
    setDragged(std::nullopt);
    if (fraction && m_player.duration())
        m_player.seek(*m_player.duration() * *fraction);
}

void Scrubber::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up: stepForward(); break;
    case Qt::Key_Left:
    case Qt::Key_Down: stepBack(); break;
    // The base class ignores keys it does not use, so they travel on to the parent widget.
    default: QWidget::keyPressEvent(event); break;
    }
}

}  // namespace verrin
