/*
 * Lays out a title row, a row of new-page chips and an error line over a painted green background,
 * and fills them from the editing session. Each group has its own show method, which reads the
 * session afresh and is called by the session's change signals and once at construction. The
 * session is held weakly, so these methods do nothing after it is destroyed. In brief mode the
 * title row keeps just the drafting button, while the chips and the error line work as in full
 * mode.
 */
#include "Verrin/app/editor/EditorBanner.h"

#include "Verrin/app/common/Icons.h"
#include "Verrin/editing/EditorState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace verrin {
namespace {

constexpr int iconSize = 16;

QColor dimmedWhite()
{
    return QColor::fromRgbF(1, 1, 1, 0.85f);
}

// Changes the label's own palette and returns the same label, so that a new one can be wrapped in
// place. The colour set here holds against the white that the banner's palette passes down to its
// children.
QLabel* dimmed(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, dimmedWhite());
    label->setPalette(palette);
    return label;
}

}  // namespace

QString EditorBanner::shortcutHint(bool rich)
{
    return rich ? tr("Ctrl+B bold \u00B7 Ctrl+I italic \u00B7 Ctrl+K link \u00B7 Ctrl+S publishes \u00B7 Esc cancels")
                : tr("Ctrl+K links the selection to a new page \u00B7 Ctrl+S publishes \u00B7 Esc cancels");
}

EditorBanner::EditorBanner(EditorState& editor, Details details, Drafting drafting, QWidget* parent)
    : QWidget(parent)
    , m_editor(&editor)
    , m_details(details)
    , m_drafting(std::move(drafting))
    , m_icon(new QLabel)
    , m_title(new QLabel)
    , m_address(dimmed(new QLabel))
    , m_shortcuts(dimmed(new QLabel))
    , m_draft(new QPushButton)
    , m_newPagesRow(new QWidget)
    , m_chips(new QHBoxLayout)
    , m_error(new QLabel)
{
    QPalette white = palette();
    white.setColor(QPalette::WindowText, Qt::white);
    setPalette(white);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 7, 14, 7);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // An address is shown letter for letter; the label's automatic format could take markup in it
    // as rich text.
    m_address->setTextFormat(Qt::PlainText);
    m_address->setMinimumWidth(0);
    // Ignored keeps a long address from widening the banner: the label takes whatever width is
    // left over, through its stretch of 1, and is cut off when that is too little.
    m_address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(m_icon);
    first->addWidget(m_title);
    first->addWidget(m_address, 1);
    first->addWidget(m_draft);
    first->addWidget(m_shortcuts);
    column->addLayout(first);

    // The layout belongs to m_newPagesRow, so hiding that one widget hides the caption and the
    // chips together.
    auto* second = new QHBoxLayout(m_newPagesRow);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    second->addWidget(dimmed(new QLabel(tr("Will also create:"))));
    second->addLayout(m_chips);
    second->addStretch(1);
    column->addWidget(m_newPagesRow);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    const bool full = m_details == Details::full;
    // Comes after the row has joined the column, which makes the labels children of the banner;
    // setVisible(true) on a label without a parent would open it as a window.
    for (QWidget* detail : std::initializer_list<QWidget*>{m_icon, m_title, m_address, m_shortcuts})
        detail->setVisible(full);
    // The hidden address no longer takes up the spare width, so a stretch in front keeps the
    // drafting button at the right.
    if (!full)
        first->insertStretch(0, 1);

    connect(m_draft, &QPushButton::clicked, this, [this] {
        if (m_drafting.draft)
            m_drafting.draft();
    });
    connect(&editor, &EditorState::urlChanged, this, &EditorBanner::showTitle);
    connect(&editor, &EditorState::isRichChanged, this, &EditorBanner::showTitle);
    connect(&editor, &EditorState::isDraftingChanged, this, &EditorBanner::showDrafting);
    connect(&editor, &EditorState::draftContextChanged, this, &EditorBanner::showDrafting);
    connect(&editor, &EditorState::newPagesChanged, this, &EditorBanner::showNewPages);
    connect(&editor, &EditorState::draftErrorChanged, this, &EditorBanner::showError);
    // The signals tell of changes only, so the state the session already has is shown here.
    showTitle();
    showDrafting();
    showNewPages();
    showError();
}

void EditorBanner::showTitle()
{
    if (!m_editor)
        return;
    const bool isNew = m_editor->isNew();
    m_icon->setPixmap(themedIcon(isNew ? Icon::newPage : Icon::edit, palette()).pixmap(iconSize));
    m_title->setText(isNew ? tr("New page") : tr("Editing"));
    m_address->setText(m_editor->url().toString());
    m_shortcuts->setText(shortcutHint(m_editor->isRich()));
}

void EditorBanner::showDrafting()
{
    if (!m_editor)
        return;
    // The order matters: both functions are tested before canDraft is called, since calling an
    // empty one throws, and it is not asked at all without a draft context.
    const bool offered = m_drafting.canDraft && m_drafting.draft && m_editor->draftContext() && m_drafting.canDraft();
    m_draft->setVisible(offered);
    const bool drafting = m_editor->isDrafting();
    m_draft->setText(drafting ? tr("Drafting\u2026") : tr("Draft with the Language Model"));
    // Disabled while a draft is being written, so a second click cannot start another.
    m_draft->setEnabled(!drafting);
}

void EditorBanner::showNewPages()
{
    if (!m_editor)
        return;
    // takeAt passes ownership of the item to the caller, and deleting an item does not delete its
    // widget, so both are deleted. The loop ends when takeAt gives null for the empty layout.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const EditorState::NewPage& page : m_editor->newPages()) {
        auto* chip = new QLabel(page.path);
        chip->setTextFormat(Qt::PlainText);
        chip->setContentsMargins(7, 2, 7, 2);
        chip->setStyleSheet(u"background: rgba(255, 255, 255, 20%); border-radius: 8px; color: white;"_qs);
        m_chips->addWidget(chip);
    }
    m_newPagesRow->setVisible(!m_editor->newPages().isEmpty());
}

// Reads the texts back from the chip labels themselves, so the result is what showNewPages last
// put there.
QStringList EditorBanner::newPageChips() const
{
    QStringList chips;
    for (int index = 0; index < m_chips->count(); ++index)
        if (const auto* chip = qobject_cast<QLabel*>(m_chips->itemAt(index)->widget()))
            chips.append(chip->text());
    return chips;
}

void EditorBanner::showError()
{
    if (!m_editor)
        return;
    const std::optional<QString>& error = m_editor->draftError();
    m_error->setText(error ? u"\u26A0 "_qs + *error : QString());
    m_error->setVisible(error.has_value());
}

void EditorBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Start and end share the same x, so the colour changes from top to bottom only.
    QLinearGradient green(rect().topLeft(), rect().bottomLeft());
    green.setColorAt(0, QColor(0x2E, 0x9E, 0x4F));
    green.setColorAt(1, QColor(0x1F, 0x7A, 0x3A));
    painter.fillRect(rect(), green);
}

}  // namespace verrin
