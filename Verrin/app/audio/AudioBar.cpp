/*
 * Builds one of three arrangements of player controls and keeps them in step with a single shared
 * AudioPlayer. The constructor runs one build method, which fills the button members; those the
 * style lacks stay null. Clicks go to the player, to the browser model or out as signals, and no
 * click handler here sets a text or icon: that is left to PlayerFollowers, which redraw from the
 * player's state. A follower also runs its callback once while it is constructed, so every widget
 * the callback touches must exist before it. The only playback state kept here is the fraction
 * being dragged to on the sheet.
 */
#include "Verrin/app/audio/AudioBar.h"

#include "Verrin/app/audio/AudioControls.h"
#include "Verrin/app/audio/Scrubber.h"
#include "Verrin/app/common/ElidedLabel.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/media/AudioTimes.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int barSpacing = 8;
constexpr int barPlayWidth = 20;
constexpr int miniSpacing = 4;
constexpr int miniFaceSpacing = 10;
// The icons of the large controls, in the sizes of their fonts.
constexpr int largePlayIcon = 28;
constexpr int largeIcon = 22;
constexpr int waveformIcon = 20;
constexpr float waveformRestingOpacity = 0.4f;

// The fonts the styles write in, from the bar's own.
constexpr double audioHeadlineScale = 1.0;
constexpr double audioSubheadlineScale = 0.95;
constexpr double audioCaptionScale = 0.85;

// Scales the widget's own font: 10 pt at 0.85 gives 8.5 pt. That font must be sized in points,
// because pointSizeF() is -1 for a font sized in pixels. The copy is made once, while the bar is
// being built.
QFont audioBarFont(const QWidget& widget, double scale, QFont::Weight weight)
{
    QFont font = widget.font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

// The button shows only its icon, so the label has to serve both as the tooltip and as the name a
// screen reader speaks.
QToolButton* audioIconButton(const QIcon& icon, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

// The fixed size replaces any minimum width the button's constructor has set. The icon stays
// smaller than the control, leaving a clickable margin around it.
void makeLarge(QAbstractButton& button, int icon)
{
    button.setFixedSize(AudioBar::largeControl, AudioBar::largeControl);
    button.setIconSize(QSize(icon, icon));
}

// A label drawn inside a button: the button takes its clicks.
template <typename Label> Label* faceLabel(Label* label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* captionLabel(QWidget* parent)
{
    auto* label = faceLabel(new QLabel(parent));
    label->setFont(audioBarFont(*parent, audioCaptionScale, QFont::Normal));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A button whose face is laid out by its layout, clickable over the whole of it.
class AudioFaceButton : public QToolButton {
public:
    explicit AudioFaceButton(QWidget* parent) : QToolButton(parent) { setAutoRaise(true); }

    // QToolButton measures its own icon and text, and a face button has neither, so the size has
    // to come from the layout that holds the labels.
    QSize sizeHint() const override
    {
        const QSize face = layout() ? layout()->sizeHint() : QSize();
        // Equal minimum and maximum widths mean setFixedWidth() was called, and that width wins
        // over the face: the bar's title asks for 120 however long the text is. The height never
        // falls below the minimum: a face 30 high in the mini strip, whose minimum is 44, asks for
        // 44.
        return {minimumWidth() > 0 && maximumWidth() == minimumWidth() ? minimumWidth() : face.width(),
            std::max(face.height(), minimumHeight())};
    }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
};

QString episodeLabel(const Episode& episode)
{
    return episode.title + u", "_qs + episode.show;
}

}  // namespace

AudioBar::AudioBar(BrowserModel& model, Style style, AudioPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_style(style)
    , m_player(player)
{
    switch (style) {
    case Style::bar: buildBar(); break;
    case Style::mini: buildMini(); break;
    case Style::sheet: buildSheet(); break;
    }
    // The mini style has no title button; its strip emits expandRequested() instead.
    if (m_title)
        connect(m_title, &QAbstractButton::clicked, this, &AudioBar::openPage);
    // Made after the controls, and run at once, so a bar built while no episode is loaded starts
    // out hidden. Being a child of the bar, the follower ends with it.
    new PlayerFollower(player, this, [this] { setVisible(m_player.episode().has_value()); });
}

// Only creates and connects the three buttons. The caller must add them to a layout, since the bar
// and the sheet put them in different places.
void AudioBar::makeSkipsAndStop()
{
    m_back = audioIconButton(mediaIcon(u"media-seek-backward"_qs, QStyle::SP_MediaSeekBackward, *this),
        tr("Back 15 seconds"), this);
    m_forward = audioIconButton(mediaIcon(u"media-seek-forward"_qs, QStyle::SP_MediaSeekForward, *this),
        tr("Forward 30 seconds"), this);
    m_stop = audioIconButton(mediaIcon(u"window-close"_qs, QStyle::SP_TitleBarCloseButton, *this), tr("Stop Audio"), this);
    // The player's time is read at the moment of the click. The tooltips above spell out the
    // seconds, so they have to be kept in step with skipBack and skipForward.
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_player.seek(m_player.playerTime() - AudioPlayer::skipBack); });
    connect(m_forward, &QAbstractButton::clicked, this,
        [this] { m_player.seek(m_player.playerTime() + AudioPlayer::skipForward); });
    connect(m_stop, &QAbstractButton::clicked, &m_player, &AudioPlayer::stop);
}

void AudioBar::buildBar()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(barSpacing, 0, barSpacing, 0);
    row->setSpacing(barSpacing);
    makeSkipsAndStop();
    auto* skips = new QHBoxLayout;
    skips->setSpacing(2);
    m_play = new PlayPauseButton(m_player, barPlayWidth, this);
    skips->addWidget(m_back);
    skips->addWidget(m_play);
    skips->addWidget(m_forward);
    row->addLayout(skips);
    m_speed = new SpeedButton(m_player, this);
    row->addWidget(m_speed);

    // The title over the progress line.
    m_title = new AudioFaceButton(this);
    // A fixed width keeps the controls after the title from shifting when the episode changes; a
    // longer title is elided within it.
    m_title->setFixedWidth(titleWidth);
    m_title->setAccessibleDescription(tr("Opens its page"));
    auto* column = new QVBoxLayout(m_title);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* title = faceLabel(new ElidedLabel(m_title, Qt::ElideRight));
    column->addWidget(title);
    column->addWidget(faceLabel(new AudioProgressLine(m_player, m_title)));
    // Owned by the title button, as it writes only to that button and its label. Without an
    // episode the texts are emptied, so nothing of the last one lingers.
    new PlayerFollower(m_player, m_title, [this, title] {
        const std::optional<Episode>& episode = m_player.episode();
        title->setText(episode ? episode->title : QString());
        m_title->setToolTip(episode ? episode->title + u" \u00B7 "_qs + episode->show : QString());
        m_title->setAccessibleName(title->text());
    });
    row->addWidget(m_title);
    row->addWidget(new ElapsedTime(m_player, true, this));
    row->addWidget(m_stop);
}

void AudioBar::buildMini()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(miniSpacing);

    m_expand = new AudioFaceButton(this);
    m_expand->setMinimumHeight(largeControl);
    m_expand->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_expand->setAccessibleDescription(tr("Shows the player"));
    auto* face = new QHBoxLayout(m_expand);
    face->setContentsMargins(4, 2, 4, 2);
    face->setSpacing(miniFaceSpacing);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* title = faceLabel(new ElidedLabel(m_expand, Qt::ElideRight));
    title->setFont(audioBarFont(*this, audioSubheadlineScale, QFont::DemiBold));
    auto* show = faceLabel(new ElidedLabel(m_expand, Qt::ElideRight));
    show->setFont(audioBarFont(*this, audioCaptionScale, QFont::Normal));
    show->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(title);
    names->addWidget(show);
    face->addLayout(names, 1);
    auto* waveform = faceLabel(new QLabel(m_expand));
    waveform->setPixmap(mediaIcon(u"audio-volume-high"_qs, QStyle::SP_MediaVolume, *this).pixmap(waveformIcon));
    // The opacity effect dims the icon without a second pixmap. The label takes ownership of the
    // effect, and the follower below only adjusts it.
    auto* brightness = new QGraphicsOpacityEffect(waveform);
    waveform->setGraphicsEffect(brightness);
    face->addWidget(waveform);
    new PlayerFollower(m_player, m_expand, [this, title, show, brightness] {
        const std::optional<Episode>& episode = m_player.episode();
        title->setText(episode ? episode->title : QString());
        show->setText(episode ? episode->show : QString());
        m_expand->setAccessibleName(episode ? episodeLabel(*episode) : QString());
        // Full strength while playing, 0.4 in any other state.
        brightness->setOpacity(m_player.isPlaying() ? 1.0 : waveformRestingOpacity);
    });
    connect(m_expand, &QAbstractButton::clicked, this, &AudioBar::expandRequested);
    // The stretch gives all spare width to the strip, so the play button stays at its fixed size
    // on the right.
    row->addWidget(m_expand, 1);

    m_play = new PlayPauseButton(m_player, largeControl, this);
    makeLarge(*m_play, largePlayIcon);
    applyTint(*m_play, Tint::accent);
    row->addWidget(m_play);
}

void AudioBar::buildSheet()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(barSpacing);

    // The title over the time and the show.
    m_title = new AudioFaceButton(this);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title->setAccessibleDescription(tr("Opens its page"));
    auto* names = new QVBoxLayout(m_title);
    names->setContentsMargins(2, 2, 2, 2);
    names->setSpacing(2);
    auto* title = faceLabel(new QLabel(m_title));
    title->setFont(audioBarFont(*this, audioHeadlineScale, QFont::Bold));
    title->setWordWrap(true);
    // Allows two lines of wrapped title: a line spacing of 18 gives a limit of 36. It must come
    // after setFont(), because the metrics are those of the label's current font.
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing());
    names->addWidget(title);
    m_timeLine = captionLabel(m_title);
    names->addWidget(m_timeLine);
    // The callback runs right here for the first time and calls showTimeLine(), which writes to
    // m_timeLine, so that label has to be created before this point.
    new PlayerFollower(m_player, m_title, [this, title] {
        const std::optional<Episode>& episode = m_player.episode();
        title->setText(episode ? episode->title : QString());
        m_title->setAccessibleName(episode ? episodeLabel(*episode) : QString());
        showTimeLine();
    });
    column->addWidget(m_title);

    m_scrubber = new Scrubber(m_player, this);
    // A value means the seek bar is being dragged, and none hands the line back to the player's
    // time. The line is rewritten at once instead of waiting for the follower's next call.
    connect(m_scrubber, &Scrubber::scrubbedChanged, this, [this](std::optional<double> fraction) {
        m_scrubbed = fraction;
        showTimeLine();
    });
    column->addWidget(m_scrubber);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    m_speed = new SpeedButton(m_player, this);
    m_speed->setMinimumHeight(largeControl);
    m_speed->setFont(audioBarFont(*this, audioSubheadlineScale, QFont::Medium));
    makeSkipsAndStop();
    m_play = new PlayPauseButton(m_player, largeControl, this);
    makeLarge(*m_play, largePlayIcon);
    for (QAbstractButton* button : {m_back, m_forward, m_stop})
        makeLarge(*button, largeIcon);
    controls->addWidget(m_speed);
    // A stretch before each of the four buttons shares the spare width equally between them, with
    // the speed at the left edge and stop at the right.
    for (QAbstractButton* button : {m_back, m_play, m_forward, m_stop}) {
        controls->addStretch(1);
        controls->addWidget(button);
    }
    for (QAbstractButton* button : {m_speed, m_back, m_play, m_forward, m_stop})
        applyTint(*button, Tint::accent);
    column->addLayout(controls);
}

// Called both by the title's follower and by the scrubber, so it reads everything afresh and keeps
// no text of its own.
void AudioBar::showTimeLine()
{
    const std::optional<Episode>& episode = m_player.episode();
    const std::optional<double>& duration = m_player.duration();
    // A drag to 0.25 of a 3600 second episode shows 900 of 3600 seconds, whatever the speed.
    // Without a length the fraction cannot be turned into a time, so the player's own time is
    // shown even during a drag.
    const QString time = m_scrubbed && duration
        ? playTime(*m_scrubbed * *duration) + u" / "_qs + playTime(*duration)
        : ElapsedTime::text(m_player, AudioPlayer::Clock::now());
    m_timeLine->setText(time + u" \u00B7 "_qs + (episode ? episode->show : QString()));
}

void AudioBar::openPage()
{
    const std::optional<Episode>& episode = m_player.episode();
    // The model is held weakly and may be gone by the time of the click. A page that is already
    // showing is not opened again, which would load it anew.
    if (m_model && episode && m_model->url() != episode->page)
        m_model->open(episode->page, std::nullopt, BrowserModel::Arrival::chosen);
    // Sent even when nothing had to be opened, so that a click on the title always closes the
    // sheet and reveals the page behind it.
    if (m_style == Style::sheet)
        Q_EMIT dismissRequested();
}

}  // namespace verrin
