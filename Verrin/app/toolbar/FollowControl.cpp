/*
 * Keeps a follow button in step with a browser model. Model signals and a change of the reader
 * setting run refresh, which shows or hides the button and fills in its feeds. A click goes
 * through follow to the model with the saved reader; when the model reports a subscribe choice,
 * offerReaders opens a menu whose entries answer it.
 */
#include "Verrin/app/toolbar/FollowControl.h"

#include "Verrin/app/desktop/DefaultApplications.h"
#include "Verrin/app/toolbar/FollowButton.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/settings/FollowSetting.h"

#include <QMenu>

namespace verrin {

FollowControl::FollowControl(BrowserModel& model, Settings& settings, QWidget* parent)
    : QObject(parent)
    , m_model(model)
    , m_settings(settings)
    , m_button(new FollowButton(parent))
{
    connect(m_button, &FollowButton::follow, this, &FollowControl::follow);
    for (auto changed : {&BrowserModel::pageChanged, &BrowserModel::editorChanged, &BrowserModel::metadataChanged,
             &BrowserModel::urlChanged})
        connect(&m_model, changed, this, &FollowControl::refresh);
    connect(&m_model, &BrowserModel::isCheckingFeedChanged, this,
        [this] { m_button->setChecking(m_model.isCheckingFeed()); });
    connect(&m_model, &BrowserModel::subscribeChoiceChanged, this, &FollowControl::offerReaders);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == FeedReader::readerKey)
            refresh();
    });
    refresh();
}

std::optional<FeedReader> FollowControl::savedReader() const
{
    // Read from the settings at each call, so a changed reader counts from the next use.
    return usableReader(m_settings.value(FeedReader::readerKey).toString(), std::nullopt, isApplicationInstalled);
}

void FollowControl::refresh()
{
    const QList<PageFeed> feeds = m_model.pageFeeds();
    m_button->setVisible(!feeds.isEmpty());
    // setFeeds expects at least one feed, so a hidden button keeps its old ones.
    if (feeds.isEmpty())
        return;
    const std::optional<FeedReader> reader = savedReader();
    // Only a feed app with a known entry is looked up by name; other readers give none.
    const std::optional<QString> name
        = reader && reader->kind == FeedReader::Kind::feedApp && reader->app ? desktopEntryName(*reader->app) : std::nullopt;
    m_button->setFeeds(feeds, m_model.url(), name);
}

void FollowControl::follow(const PageFeed& feed)
{
    // A template that is missing or not text is passed on as none.
    const QJsonValue addressTemplate = m_settings.value(FeedReader::templateKey);
    m_model.follow(feed, savedReader(),
        addressTemplate.isString() ? std::optional(addressTemplate.toString()) : std::nullopt);
}

void FollowControl::offerReaders()
{
    const std::optional<PageFeed> feed = m_model.subscribeChoice();
    if (!feed)
        return;
    auto* menu = new QMenu(m_button);
    // The menu deletes itself on closing, and the QPointer m_menu then turns null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSection(tr("Follow “%1” With").arg(feed->displayName()));
    for (const FeedReader& reader : m_model.offeredReaders()) {
        const QString title = FollowSetting::readerTitle(reader, desktopEntryName);
        connect(menu->addAction(title), &QAction::triggered, this, [this, reader, chosenFor = *feed] {
            // The question may have ended meanwhile (a navigation).
            if (m_model.subscribeChoice() == chosenFor)
                m_model.followWithReader(reader, chosenFor);
        });
    }
    m_menu = menu;
    // popup returns at once, unlike exec, so the model may change while the menu is open.
    menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
}

}  // namespace verrin
