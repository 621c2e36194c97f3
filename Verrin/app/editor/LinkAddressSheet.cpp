/*
 * Asks for an address and hands it, with the words to link, to a callback. targetAddress judges
 * the typed text and gives an address, a reason for refusal or neither. check runs it on each text
 * change to set the button and the message, and link runs it again before accepting, so both
 * follow the same rules.
 */
#include "Verrin/app/editor/LinkAddressSheet.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace verrin {
namespace {

constexpr int sheetWidth = 460;

}  // namespace

LinkAddressSheet::Target LinkAddressSheet::targetAddress(const QString& typed, const std::optional<URL>& page)
{
    const QString text = LinkRule::typedAddress(typed);
    if (text.isEmpty())
        return {};
    const std::optional<URL> reference = URL::parse(text);
    if (!reference)
        return {std::nullopt, tr("This is not an address.")};
    // The reference is resolved before it is judged, so the rule sees the full address: on a page
    // at /docs/a, typing b gives /docs/b. Without a page it is judged as parsed.
    const URL address = page ? reference->resolved(*page) : *reference;
    const QString refusal = LinkRule::refusal(address, page);
    if (!refusal.isEmpty())
        return {std::nullopt, refusal};
    return {address, {}};
}

QString LinkAddressSheet::prefill(const QString& clipboard)
{
    const QString text = clipboard.trimmed();
    // The prefixes match in lower case only, and what follows them is not looked at here; check
    // judges the whole once it is in the field.
    return text.startsWith(u"http://"_qs) || text.startsWith(u"https://"_qs) ? text : QString();
}

LinkAddressSheet::LinkAddressSheet(QString words, std::optional<URL> page, Link link, QWidget* parent)
    : QDialog(parent)
    , m_words(std::move(words))
    , m_page(std::move(page))
    , m_onLink(std::move(link))
    , m_field(new QLineEdit)
    , m_refusal(new QLabel)
    , m_link(new QPushButton(tr("Link")))
{
    setWindowTitle(tr("Link to Address"));
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);
    auto* title = new QLabel(tr("Link \u201C%1\u201D to:").arg(m_words));
    title->setWordWrap(true);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);
    m_field->setPlaceholderText(tr("https://\u2026 or a path on this site"));
    layout->addWidget(m_field);
    m_refusal->setWordWrap(true);
    m_refusal->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_refusal);
    auto* buttons = new QDialogButtonBox;
    // Return in the field links; the buttons take no Return of their own,
    // so that a refused address makes Return do nothing.
    buttons->addButton(QDialogButtonBox::Cancel)->setAutoDefault(false);
    buttons->addButton(m_link, QDialogButtonBox::AcceptRole);
    m_link->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_link, &QPushButton::clicked, this, &LinkAddressSheet::link);
    connect(m_field, &QLineEdit::textChanged, this, &LinkAddressSheet::check);
    connect(m_field, &QLineEdit::returnPressed, this, &LinkAddressSheet::link);
    if (const QClipboard* clipboard = QGuiApplication::clipboard())
        m_field->setText(prefill(clipboard->text()));
    // Setting an empty prefill on the empty field sends no textChanged, so without this call the
    // button would start enabled.
    check();
}

void LinkAddressSheet::check()
{
    const Target target = targetAddress(m_field->text(), m_page);
    // An empty field has neither address nor refusal: the button is off and no message shows.
    m_link->setEnabled(target.address.has_value());
    m_refusal->setText(target.refusal);
    m_refusal->setVisible(!target.refusal.isEmpty());
}

void LinkAddressSheet::link()
{
    // Return in the field gets here even while the button is disabled, so the address is tested
    // again.
    const std::optional<URL> address = targetAddress(m_field->text(), m_page).address;
    if (!address)
        return;
    // Closes the sheet first, so the callback runs with it already hidden.
    accept();
    if (m_onLink)
        m_onLink(m_words, *address);
}

}  // namespace verrin
