/*
 * Turns a typed path into a full address, shows it under the field at each edit, and hands the
 * path to a callback when the user confirms. The constructor builds the widgets and wires them: a
 * change of text runs showResolved, while the Create button and Return both run create. The static
 * resolvedAddress does the resolving and touches no widget, so it can be used without a sheet. No
 * page is made here; that is left to the callback.
 */
#include "Verrin/app/editor/NewPageSheet.h"

#include "Verrin/app/common/PlainLabel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace verrin {
namespace {

constexpr int newPageSheetWidth = 460;

}  // namespace

std::optional<URL> NewPageSheet::resolvedAddress(const QString& path, const std::optional<URL>& current)
{
    QString completed = path;
    // "notes" becomes "notes.md", while "docs/" and "notes.txt" stay as typed.
    if (!completed.contains(u'.') && !completed.endsWith(u'/'))
        completed += u".md"_qs;
    const std::optional<URL> reference = URL::parse(completed);
    if (!reference)
        return std::nullopt;
    const URL address = current ? reference->resolved(*current) : *reference;
    // With no current page, a relative path such as "new-page.md" still has no scheme here and so
    // gives no address; a path typed with its scheme passes.
    if (!address.scheme)
        return std::nullopt;
    return address;
}

NewPageSheet::NewPageSheet(Page page, Create create, QWidget* parent)
    : QDialog(parent)
    , m_page(std::move(page))
    , m_onCreate(std::move(create))
    , m_path(new QLineEdit(QString(initialPath)))
    , m_resolved(secondaryNote(new QLabel))
    , m_link(new QCheckBox(tr("Add a link to it on \u201C%1\u201D").arg(m_page.title)))
    , m_create(new QPushButton(tr("Create")))
{
    setWindowTitle(tr("New Page"));
    setFixedWidth(newPageSheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);
    auto* title = new QLabel(tr("New Page"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(secondaryNote(new QLabel(tr("Path relative to the current page, or absolute from the site root."))));
    m_path->setAccessibleName(tr("Path"));
    m_path->setPlaceholderText(tr("Path"));
    layout->addWidget(m_path);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_resolved->setFont(monospaced);
    m_resolved->setTextFormat(Qt::PlainText);
    layout->addWidget(m_resolved);
    m_link->setChecked(true);
    m_link->setEnabled(m_page.url && m_page.acceptsPut);
    layout->addWidget(m_link);
    layout->addWidget(secondaryNote(new QLabel(tr("Tip: select words in a page and press Ctrl+K to link them to a new page."))));
    auto* buttons = new QDialogButtonBox;
    // Return in the field creates, once: the buttons take no Return of their own.
    buttons->addButton(QDialogButtonBox::Cancel)->setAutoDefault(false);
    buttons->addButton(m_create, QDialogButtonBox::AcceptRole);
    m_create->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &NewPageSheet::create);
    connect(m_path, &QLineEdit::textChanged, this, &NewPageSheet::showResolved);
    connect(m_path, &QLineEdit::returnPressed, this, &NewPageSheet::create);
    // The initial path was set before textChanged was connected, so its address has to be shown by
    // a call.
    showResolved();
}

void NewPageSheet::showResolved()
{
    const std::optional<URL> address = resolvedAddress(m_path->text(), m_page.url);
    m_resolved->setText(address ? address->toString() : QString());
    m_resolved->setVisible(address.has_value());
}

// The sheet closes before the callback runs, and an empty callback is skipped. The callback gets
// the text as typed, without the added ".md", even when it resolves to nothing.
void NewPageSheet::create()
{
    accept();
    if (m_onCreate)
        m_onCreate(m_path->text(), m_link->isChecked());
}

}  // namespace verrin
