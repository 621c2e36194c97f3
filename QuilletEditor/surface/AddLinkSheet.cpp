/*
 * Builds the link dialog and turns what is typed into the URL field into an address or a reason
 * for refusing it. An edit of that field runs check(), which asks resolvedURL() and sets the
 * confirming button and the refusal label from the answer. The confirming button and Return in
 * either field lead to commit(), which resolves the text once more, because Return gets there even
 * while the button is disabled.
 */
#include "QuilletEditor/surface/AddLinkSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace verrin {

namespace {

constexpr int sheetPadding = 24;
constexpr int sheetSpacing = 18;
constexpr int groupSpacing = 6;
constexpr int narrowest = 440;
constexpr int widest = 460;

// The label has no parent yet; the layout it is added to hands it to the dialog.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

AddLinkSheet::AddLinkSheet(const QString& initialText, const QString& initialURL, std::optional<QColor> tint,
                           std::optional<URL> page, Insert onInsert, QWidget* parent)
    : QDialog(parent)
    , m_page(std::move(page))
    , m_onInsert(std::move(onInsert))
    , m_text(new QLineEdit(initialText))
    , m_url(new QLineEdit(initialURL))
    , m_refusal(new QLabel)
    , m_confirm(new QPushButton(initialURL.isEmpty() ? tr("Insert") : tr("Save")))
{
    // Besides the wording, this decides the focus at the end: a new link without words starts in
    // the text field, any other case in the URL field.
    const bool adding = initialURL.isEmpty();
    setWindowTitle(adding ? tr("Add link") : tr("Edit link"));
    setMinimumWidth(narrowest);
    setMaximumWidth(widest);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    layout->setSpacing(sheetSpacing);

    auto* title = new QLabel(windowTitle());
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    // Without a tint, the palette's highlight colour marks the focused field.
    const QString style = fieldStyle(tint.value_or(palette().color(QPalette::Highlight)));
    const auto addGroup = [&](const QString& name, QLineEdit* field, const QString& placeholder) {
        auto* group = new QVBoxLayout;
        group->setSpacing(groupSpacing);
        group->addWidget(caption(name));
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(name);
        field->setStyleSheet(style);
        field->setFrame(false);
        connect(field, &QLineEdit::returnPressed, this, &AddLinkSheet::commit);
        group->addWidget(field);
        layout->addLayout(group);
    };
    addGroup(tr("Text"), m_text, tr("Link text"));
    addGroup(tr("URL"), m_url, tr("https://example.com"));
    m_refusal->setWordWrap(true);
    m_refusal->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_refusal);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"));
    // Return belongs to the fields, which commit; Escape cancels the dialog itself.
    cancel->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &AddLinkSheet::commit);
    connect(m_url, &QLineEdit::textChanged, this, &AddLinkSheet::check);
    // The fields got their text before textChanged was connected, so the first state of the button
    // and the label has to be set by hand.
    check();

    (adding && initialText.isEmpty() ? m_text : m_url)->setFocus();
}

// Gives one of three answers: an address, a refusal with its reason, or neither for an empty
// field. The checks run from form to policy, so a malformed text is reported as such before
// LinkRule judges the scheme.
LinkRule::Target AddLinkSheet::resolvedURL(const QString& typed, const std::optional<URL>& page)
{
    QString text = LinkRule::typedAddress(typed);
    if (text.isEmpty())
        return {};
    if (!text.contains(u"://")) {
        // A mail address is complete without "//"; anything else without
        // a scheme and "//" is a domain name on the web.
        const std::optional<URL> plain = URL::parse(text);
        if (!plain || !plain->scheme || !LinkRule::isAuthorityFree(*plain->scheme))
            text.prepend(u"https://");
    }
    // Our reader would escape a space or a line break inside an address;
    // typed into this field they mean it is no address.
    const bool blank = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
    // Text with a blank skips the parser altogether and falls into the same refusal as text that
    // does not parse.
    const std::optional<URL> address = blank ? std::nullopt : URL::parse(text);
    if (!address)
        return {std::nullopt, tr("This is not an address.")};
    // An empty host counts as a missing one. Schemes that work without a host are let through, and
    // a missing scheme is looked up as an empty string.
    if ((!address->host || address->host->isEmpty()) && !LinkRule::isAuthorityFree(address->scheme.value_or(QString())))
        return {std::nullopt, tr("This address names no host.")};
    // An empty string from LinkRule means no objection.
    const QString refusal = LinkRule::refusal(*address, page);
    if (!refusal.isEmpty())
        return {std::nullopt, refusal};
    return {address, {}};
}

void AddLinkSheet::commit()
{
    // The callback runs before the dialog closes. The dialog's result is Accepted even if nothing
    // was handed over, so a caller must go by onInsert and not by the result.
    if (const std::optional<URL> address = resolvedURL(m_url->text(), m_page).address; address && m_onInsert)
        m_onInsert(m_text->text(), *address);
    accept();
}

void AddLinkSheet::check()
{
    const LinkRule::Target target = resolvedURL(m_url->text(), m_page);
    m_confirm->setEnabled(target.address.has_value());
    m_refusal->setText(target.refusal);
    // A hidden label takes no room in the layout. For an empty field the button is off with no
    // reason shown, as resolvedURL() gives none.
    m_refusal->setVisible(!target.refusal.isEmpty());
}

QString AddLinkSheet::fieldStyle(const QColor& tint) const
{
    // A rounded box lightly filled with the text colour, its border in the
    // tint while the field has focus.
    QColor fill = palette().color(QPalette::Text);
    QColor border = fill;
    fill.setAlphaF(0.05F);
    border.setAlphaF(0.12F);
    // The padding shrinks by the pixel the border grows, 10 + 1 = 9 + 2 and 12 + 1 = 11 + 2, so
    // the text does not jump when the field gets focus. HexArgb keeps the alpha, which the plain
    // colour name would drop.
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 9px; padding: 10px 12px; }"
                          "QLineEdit:focus { border: 2px solid %3; padding: 9px 11px; }")
        .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb), tint.name(QColor::HexArgb));
}

}  // namespace verrin
