/*
 * Keeps one audio bar at a time in a floating tool window and swaps it between a strip and a
 * sheet. open() begins with the strip, and the bar's own requests then switch faces through
 * showStyle(), which builds a new bar instead of changing the old one. The window closes itself
 * once the player has no episode.
 */
#include "Verrin/app/audio/AudioPlayerWindow.h"

#include "Verrin/app/audio/Scrubber.h"
#include "Verrin/browser/BrowserModel.h"

#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int playerWindowMargin = 12;

}  // namespace

AudioPlayerWindow::AudioPlayerWindow(BrowserModel& model, AudioPlayer& player, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_model(&model)
    , m_player(player)
{
    setWindowTitle(tr("Audio Player"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(playerWindowMargin, playerWindowMargin, playerWindowMargin, playerWindowMargin);
    // The layout sizes the window to its contents: a 320 wide bar with 12 on either side makes it
    // 344 wide, and the sheet's 380 makes it 404.
    column->setSizeConstraint(QLayout::SetFixedSize);
    connect(&player, &AudioPlayer::episodeChanged, this, [this] {
        if (!m_player.episode())
            close();
    });
}

void AudioPlayerWindow::open()
{
    if (!m_model || !m_player.episode())
        return;
    showStyle(AudioBar::Style::mini);
    show();
    raise();
    activateWindow();
}

void AudioPlayerWindow::showStyle(AudioBar::Style style)
{
    if (m_bar && m_bar->style() == style)
        return;
    // The old face may be the one whose click asked for the new one.
    if (m_bar) {
        // Hidden at once because the deletion waits for the event loop, and a layout gives hidden
        // widgets no room.
        m_bar->hide();
        m_bar->deleteLater();
    }
    m_bar = new AudioBar(*m_model, style, m_player, this);
    m_bar->setFixedWidth(style == AudioBar::Style::sheet ? sheetWidth : miniWidth);
    connect(m_bar, &AudioBar::expandRequested, this, [this] { showStyle(AudioBar::Style::sheet); });
    connect(m_bar, &AudioBar::dismissRequested, this, [this] { showStyle(AudioBar::Style::mini); });
    layout()->addWidget(m_bar);
    if (style == AudioBar::Style::sheet)
        m_bar->scrubber()->setFocus();
}

}  // namespace verrin
