/*
 * Turns one tool button into a start button for the page's enclosure, or a play and pause button
 * once the player has that enclosure loaded. refresh() derives the whole look from the model and
 * the player; it runs on the player's signals, but the model's are not connected here, so a change
 * of page needs a call from outside. Hovering fills m_about, which refresh() then reads.
 */
#include "Verrin/app/audio/PageAudio.h"

#include "Verrin/app/audio/AudioControls.h"
#include "Verrin/app/audio/PageAudioService.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/media/AudioTimes.h"

#include <QEvent>
#include <QStyle>

namespace verrin {

PageAudio::PageAudio(BrowserModel& model, AudioPlayer& player, QWidget* parent)
    : QToolButton(parent)
    , m_model(&model)
    , m_player(player)
{
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover);
    connect(this, &QToolButton::clicked, this, &PageAudio::clicked);
    for (auto signal : {&AudioPlayer::episodeChanged, &AudioPlayer::isPlayingChanged})
        connect(&player, signal, this, &PageAudio::refresh);
    refresh();
}

void PageAudio::refresh()
{
    const std::optional<URL> enclosure = m_model ? m_model->metadata().enclosure : std::nullopt;
    setVisible(m_offered && enclosure);
    if (!enclosure)
        return;
    if (m_player.isCurrent(*enclosure)) {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setIcon(mediaIcon(u"audio-volume-high"_qs, QStyle::SP_MediaVolume, *this));
        setText({});
        const QString label = m_player.isPlaying() ? tr("Pause") : tr("Play");
        setToolTip(label);
        setAccessibleName(label);
        return;
    }
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(mediaIcon(u"media-playback-start"_qs, QStyle::SP_MediaPlay, *this));
    setText(tr("Listen"));
    setAccessibleName(text());
    // The stored text is used only for the enclosure it was made for, so another page never shows
    // the previous episode's name; the general text stands in until the next hover.
    setToolTip(m_about && m_about->first == *enclosure ? m_about->second : tr("Listen to this page\u2019s audio"));
}

void PageAudio::setOffered(bool offered)
{
    m_offered = offered;
    refresh();
}

void PageAudio::clicked()
{
    // The model is held weakly and its page may have changed since the last refresh, so both are
    // checked again before the enclosure is dereferenced.
    if (!m_model || !m_model->metadata().enclosure)
        return;
    if (m_player.isCurrent(*m_model->metadata().enclosure))
        m_player.togglePlayPause();
    else
        m_player.playPageAudio(audioPage(*m_model), std::nullopt);
}

void PageAudio::computeAbout()
{
    if (!m_model)
        return;
    const std::optional<Episode> episode = pageEpisode(audioPage(*m_model), std::nullopt);
    if (!episode)
        return;
    QString text = episode->title;
    // The length is added only when the player already knows it; otherwise the text is the title
    // alone.
    if (const auto length = m_player.lengths().constFind(episode->audio); length != m_player.lengths().cend())
        text += u" \u00B7 "_qs + lengthText(*length);
    m_about = std::pair(episode->audio, text);
    refresh();
}

bool PageAudio::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter)
        computeAbout();
    return QToolButton::event(event);
}

}  // namespace verrin
