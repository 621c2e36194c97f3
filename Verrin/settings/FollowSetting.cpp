/*
 * Shows the follow choice as a picker and, for a reader of the custom kind, an address field with
 * a warning under it. The settings hold the state: a pick or a keystroke is written there first,
 * and the widgets are then redrawn from what selection() reads back. showChoices() rebuilds the
 * picker and ends in showAddress(), so the address row follows the chosen reader. The list of apps
 * is fetched each time the section is shown.
 */
#include "Verrin/settings/FollowSetting.h"

#include "Verrin/settings/SettingsHost.h"
#include "base/Settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace verrin {
namespace {

// A feed that a template is tried with.
const URL sampleFeed = *URL::parse(u"https://example.com/feed.xml");

}  // namespace

std::optional<FeedReader> usableReader(const QString& stored, const std::optional<QStringList>& apps,
    const std::function<bool(const QString&)>& isInstalled)
{
    const std::optional<FeedReader> reader = FeedReader::fromStored(stored);
    // Readers that name no app, including the feedApp kind without one, pass through unchecked,
    // and so does a stored text that gave no reader.
    if (!reader || reader->kind != FeedReader::Kind::feedApp || !reader->app)
        return reader;
    // A known list decides alone: with apps holding only A, a stored B is refused even if it is
    // installed. isInstalled is asked only when there is no list, as before the section is first
    // shown.
    const bool usable = apps ? apps->contains(*reader->app) : isInstalled(*reader->app);
    return usable ? reader : std::nullopt;
}

FollowSetting::FollowSetting(Settings& settings, SettingsHost& host, QWidget* parent)
    : FormSection(tr("Follow"), parent)
    , m_settings(settings)
    , m_host(host)
    , m_picker(new QComboBox)
    , m_addressRow(new QWidget)
    , m_address(new QLineEdit)
    , m_warning(new WarningLabel(tr("A web or feed address with %@ where the feed’s address goes.")))
{
    m_picker->setObjectName(u"reader"_qs);
    rows()->addRow(tr("Follow sites with"), m_picker);
    auto* addressLines = new QVBoxLayout(m_addressRow);
    addressLines->setContentsMargins(0, 0, 0, 0);
    m_address->setObjectName(u"template"_qs);
    m_address->setPlaceholderText(u"https://reader.example/add?url=%@"_qs);
    m_address->setText(m_settings.value(FeedReader::templateKey).toString());
    addressLines->addWidget(m_address);
    addressLines->addWidget(m_warning);
    rows()->addRow(tr("Address"), m_addressRow);
    setFooter(tr("When a site can be followed, Follow appears in the address field. An address of your own: a web "
                 "page or a feed address, with %@ where the feed's address goes."));

    // activated comes only from the user's own pick, so the clearing and refilling in
    // showChoices() cannot write back to the setting.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_settings.setValue(FeedReader::readerKey, m_picker->itemData(index).toString());
        showChoices();
    });
    // Stored as typed, not trimmed.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_settings.setValue(FeedReader::templateKey, text);
        showAddress();
    });
    // A choice stored elsewhere (by the follow action) shows at once.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // The template key is left out, so typing an address does not rebuild the picker at each
        // letter.
        if (key == FeedReader::readerKey)
            showChoices();
    });
    showChoices();
}

QString FollowSetting::title(const FeedReader& reader) const
{
    return readerTitle(reader, [this](const QString& app) { return m_host.appName(app); });
}

QString FollowSetting::readerTitle(const FeedReader& reader, const std::function<std::optional<QString>(const QString&)>& appName)
{
    switch (reader.kind) {
    case FeedReader::Kind::feedApp:
        if (!reader.app)
            return tr("The app that opens feed: links");
        return appName(*reader.app).value_or(*reader.app);
    case FeedReader::Kind::copy: return tr("Copy Feed Address");
    case FeedReader::Kind::custom: return tr("My Own Address");
    }
    return {};
}

std::optional<FeedReader> FollowSetting::selection() const
{
    return usableReader(m_settings.value(FeedReader::readerKey).toString(), m_apps,
        [this](const QString& app) { return m_host.isAppInstalled(app); });
}

void FollowSetting::showEvent(QShowEvent* event)
{
    m_apps = m_host.feedReaderApps();
    showChoices();
    FormSection::showEvent(event);
}

void FollowSetting::showChoices()
{
    const std::optional<FeedReader> selected = selection();
    std::vector<FeedReader> choices = FeedReader::choices(m_apps);
    // A usable reader that the choices lack is put first; without it findData() below would give
    // -1 and the picker would show nothing selected.
    if (selected && std::find(choices.begin(), choices.end(), *selected) == choices.end())
        choices.insert(choices.begin(), *selected);
    m_picker->clear();
    // Offered only while no usable reader is stored; picking it stores its empty data.
    if (!selected)
        m_picker->addItem(tr("Ask the First Time"), QString());
    for (const FeedReader& reader : choices) {
        const QIcon icon = reader.app ? m_host.appIcon(*reader.app) : QIcon();
        m_picker->addItem(icon, title(reader), reader.stored());
    }
    m_picker->setCurrentIndex(selected ? m_picker->findData(selected->stored()) : 0);
    showAddress();
}

void FollowSetting::showAddress()
{
    const std::optional<FeedReader> selected = selection();
    const bool custom = selected && selected->kind == FeedReader::Kind::custom;
    rows()->setRowVisible(m_addressRow, custom);
    const QString typed = m_settings.value(FeedReader::templateKey).toString();
    // custom is true only with a selection, so *selected is reached only when it holds a reader.
    // The warning shows when the template gives no URL for the sample feed.
    m_warning->setVisible(custom && !followURL(sampleFeed, typed, *selected));
}

}  // namespace verrin
