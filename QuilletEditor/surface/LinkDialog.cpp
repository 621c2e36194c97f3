/*
 * Lays out a form with two fields for a link and leaves the result to be read through two getters.
 * An empty starting address counts as a new link, which changes the title and the button's word.
 * Nothing is inserted here: accepting or rejecting only ends the dialog. The text comes back
 * exactly as typed, the address trimmed.
 */
#include "QuilletEditor/surface/LinkDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace verrin {

LinkDialog::LinkDialog(const QString& text, const QString& url, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(url.isEmpty() ? tr("Add Link") : tr("Edit Link"));
    m_text = new QLineEdit(text);
    m_text->setPlaceholderText(tr("Text"));
    m_url = new QLineEdit(url);
    m_url->setPlaceholderText(QStringLiteral("https://"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* insert = buttons->addButton(url.isEmpty() ? tr("Insert") : tr("Update"), QDialogButtonBox::AcceptRole);
    insert->setDefault(true);
    // A link needs an address: without one the button does nothing, so it is off.
    auto follow = [this, insert] { insert->setEnabled(!m_url->text().trimmed().isEmpty()); };
    connect(m_url, &QLineEdit::textChanged, this, follow);
    // Called once by hand: the address given to the field's constructor came before the
    // connection, so no signal sets the button's first state.
    follow();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Text"), m_text);
    form->addRow(tr("Address"), m_url);
    form->addRow(buttons);
    (text.isEmpty() ? m_text : m_url)->setFocus();
}

QString LinkDialog::text() const
{
    return m_text->text();
}

QString LinkDialog::url() const
{
    return m_url->text().trimmed();
}

}  // namespace verrin
