/*
 * Chooses a tab's first address, shows the current one in the address bar and a label, and follows
 * what is submitted in the bar. The constructor, the bar and appear all change the page through
 * open, which keeps the bar, the label and the signals in step. A state given to restore is only
 * stored; appear reads it once, so restore has to come first to have an effect.
 */
#include "Verrin/app/BrowserTab.h"

#include "Verrin/app/AddressBar.h"
#include "Verrin/app/BrowserWindow.h"
#include "Verrin/app/LaunchTrace.h"
#include "Verrin/app/WindowRegistry.h"
#include "Verrin/loading/AddressDisplay.h"

#include "base/Settings.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace verrin {
namespace {

bool isHomeScheme(const URL& address)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    return scheme == u"http"_qs || scheme == u"https"_qs || scheme == u"file"_qs || scheme == u"about"_qs;
}

std::optional<URL> startURLSetting()
{
    const QJsonValue value = Settings::standard().value(u"StartURL"_qs);
    // A value of another type counts as no address, and the constructor then falls back to the
    // home page.
    if (!value.isString())
        return std::nullopt;
    return URL::parse(value.toString());
}

}  // namespace

URL BrowserTab::homeURL()
{
    // An address without a scheme, or with another one such as ftp, is passed over in favour of
    // the start page.
    if (const std::optional<URL> home = URL::parse(Settings::standard().value(u"homePage"_qs).toString());
        home && home->scheme && isHomeScheme(*home))
        return *home;
    return AddressBar::startPage();
}

BrowserTab::BrowserTab(std::optional<TabRequest> request, WindowRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_request(std::move(request))
    , m_addressBar(new AddressBar(this))
    , m_placeholder(new QLabel(this))
{
    launchMark(u"BrowserWindow.init"_qs);
    if (m_request) {
        m_url = m_request->url.value_or(homeURL());
        // A request without an address shows the home page, where the user is expected to type, so
        // the field gets the focus.
        m_focusOnAppear = !m_request->url;
    } else {
        // The mere presence of the setting decides the focus: a value that does not parse still
        // leads to the home page, but without focus in the field.
        const bool hasStartSetting = Settings::standard().contains(u"StartURL"_qs);
        m_url = startURLSetting().value_or(homeURL());
        m_focusOnAppear = !hasStartSetting;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_addressBar);
    m_placeholder->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_placeholder, 1);
    connect(m_addressBar, &AddressBar::submitted, this, [this](const QString& text) {
        if (const std::optional<URL> address = URL::parse(text))
            open(*address);
    });
    open(m_url);
}

BrowserTab::~BrowserTab() = default;

URL BrowserTab::url() const
{
    return m_url;
}

QString BrowserTab::title() const
{
    return hostLabel(m_url);
}

bool BrowserTab::isBlankHome() const
{
    return m_url == AddressBar::startPage() || m_url == homeURL();
}

bool BrowserTab::hasUnpublishedChanges() const
{
    return false;
}

void BrowserTab::open(const URL& address)
{
    // Set before the calls below, because title() reads it.
    m_url = address;
    m_addressBar->setPage(address, title());
    // The start page is shown as an empty field, ready for typing.
    m_addressBar->setText(address == AddressBar::startPage() ? QString() : address.toString());
    m_placeholder->setText(address.toString());
    Q_EMIT titleChanged();
    Q_EMIT stateChanged();
}

void BrowserTab::restore(const SavedTab& saved)
{
    m_saved = saved;
}

void BrowserTab::appear()
{
    // The exchange sets the flag and returns its old value, so only the first call gets past this
    // line.
    if (std::exchange(m_appeared, true))
        return;
    launchMark(u"window onAppear"_qs);
    const QString savedPage = m_saved ? m_saved->page : QString();
    if (const std::optional<URL> page = URL::parse(savedPage); page && !savedPage.isEmpty()) {
        const QString scheme = page->scheme.value_or(QString()).toLower();
        // Only a saved web page replaces the first address; one equal to it is not opened a second
        // time.
        if ((scheme == u"http"_qs || scheme == u"https"_qs) && *page != m_url)
            open(*page);
    }
    // The focus waits for the event loop. The tab may have moved to another page by then, hence
    // the second check, and with `this` as context the call is dropped if the tab is destroyed
    // first.
    if (m_focusOnAppear && savedPage.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (isBlankHome())
                focusAddressField();
        });
}

SavedTab BrowserTab::savedState() const
{
    return SavedTab{m_request, m_url.toString(), std::nullopt};
}

void BrowserTab::askToLeave(std::function<void()> action)
{
    action();
}

void BrowserTab::focusAddressField()
{
    m_addressBar->focusField();
}

BrowserWindow* BrowserTab::browserWindow() const
{
    // Null when the top-level widget is not a BrowserWindow, as for a tab that has no parent.
    return qobject_cast<BrowserWindow*>(window());
}

}  // namespace verrin
