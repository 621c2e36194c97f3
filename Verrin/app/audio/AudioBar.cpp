#include "Verrin/app/audio/AudioBar.h"

#include "Verrin/app/audio/AudioControls.h"
#include "Verrin/app/common/ElidedLabel.h"
#include "Verrin/browser/BrowserModel.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int barSpacing = 8;
constexpr int playWidth = 20;

QToolButton* iconButton(const QIcon& icon, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

// The title over the progress line, clickable as a whole.
class TitleButton : public QToolButton {
public:
    TitleButton(AudioPlayer& player, QWidget* parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        setFixedWidth(AudioBar::titleWidth);
        setAccessibleDescription(tr("Opens its page"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(2, 2, 2, 2);
        column->setSpacing(2);
        auto* title = new ElidedLabel(this, Qt::ElideRight);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(title);
        auto* line = new AudioProgressLine(player, this);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(line);
        AudioPlayer* shown = &player;
        new PlayerFollower(player, this, [this, title, shown] {
            const std::optional<Episode>& episode = shown->episode();
            title->setText(episode ? episode->title : QString());
            setToolTip(episode ? episode->title + u" \u00B7 "_qs + episode->show : QString());
            setAccessibleName(title->text());
        });
    }

    QSize sizeHint() const override { return {AudioBar::titleWidth, layout()->sizeHint().height()}; }
};

}  // namespace

AudioBar::AudioBar(BrowserModel& model, AudioPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_player(player)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(barSpacing, 0, barSpacing, 0);
    row->setSpacing(barSpacing);
    auto* skips = new QHBoxLayout;
    skips->setSpacing(2);
    m_back = iconButton(mediaIcon(u"media-seek-backward"_qs, QStyle::SP_MediaSeekBackward, *this),
        tr("Back 15 seconds"), this);
    m_play = new PlayPauseButton(player, playWidth, this);
    m_forward = iconButton(mediaIcon(u"media-seek-forward"_qs, QStyle::SP_MediaSeekForward, *this),
        tr("Forward 30 seconds"), this);
    skips->addWidget(m_back);
    skips->addWidget(m_play);
    skips->addWidget(m_forward);
    row->addLayout(skips);
    m_speed = new SpeedButton(player, this);
    row->addWidget(m_speed);
    m_title = new TitleButton(player, this);
    row->addWidget(m_title);
    row->addWidget(new ElapsedTime(player, true, this));
    m_stop = iconButton(mediaIcon(u"window-close"_qs, QStyle::SP_TitleBarCloseButton, *this), tr("Stop Audio"), this);
    row->addWidget(m_stop);

    connect(m_back, &QAbstractButton::clicked, this, [this] { m_player.seek(m_player.playerTime() - AudioPlayer::skipBack); });
    connect(m_forward, &QAbstractButton::clicked, this,
        [this] { m_player.seek(m_player.playerTime() + AudioPlayer::skipForward); });
    connect(m_title, &QAbstractButton::clicked, this, &AudioBar::openPage);
    connect(m_stop, &QAbstractButton::clicked, &player, &AudioPlayer::stop);
    new PlayerFollower(player, this, [this] { setVisible(m_player.episode().has_value()); });
}

void AudioBar::openPage()
{
    const std::optional<Episode>& episode = m_player.episode();
    if (m_model && episode && m_model->url() != episode->page)
        m_model->open(episode->page, std::nullopt, BrowserModel::Arrival::chosen);
}

}  // namespace verrin
