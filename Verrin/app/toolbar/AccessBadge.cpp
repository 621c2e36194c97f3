/*
 * Holds a busy bar and a button in one row and shows one of them at a time. setContent() picks
 * which, and for the button also its look and what a click does: sign in, open the menu or
 * nothing. The click handler is connected once and reads m_signsIn, so changes of content need no
 * new connection.
 */
#include "Verrin/app/toolbar/AccessBadge.h"

#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/common/Tints.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

namespace verrin {
namespace {

constexpr int progressWidth = 40;
constexpr int labelSpacing = 6;

}  // namespace

AccessBadge::AccessBadge(QWidget* parent)
    : QWidget(parent)
    , m_progress(new QProgressBar(this))
    , m_button(new QToolButton(this))
    , m_menu(new QMenu(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_progress);
    layout->addWidget(m_button);
    // An equal minimum and maximum make this a busy indicator without a value.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(progressWidth);
    m_button->setAutoRaise(true);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_signsIn)
            Q_EMIT signIn();
    });
}

void AccessBadge::setContent(const AccessBadgeContent& content, bool iconOnly)
{
    using Control = AccessBadgeContent::Control;
    const bool progress = content.control == Control::progress;
    m_progress->setVisible(progress);
    m_button->setVisible(!progress);
    setToolTip(content.help);
    m_progress->setToolTip(content.help);
    m_button->setToolTip(content.help);
    // The hidden button keeps its old text, menu and m_signsIn until the next content that is not
    // progress sets them.
    if (progress)
        return;

    m_button->setText(menuItemText(content.title));
    m_button->setIcon(themedIcon(content.icon, palette()));
    m_button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    applyTint(*m_button, content.tint);
    m_signsIn = content.control == Control::signInButton;
    // A label takes no clicks; it keeps a little room on both sides.
    m_button->setFocusPolicy(content.control == Control::label ? Qt::NoFocus : Qt::TabFocus);
    m_button->setContentsMargins(content.control == Control::label ? labelSpacing : 0, 0,
        content.control == Control::label ? labelSpacing : 0, 0);

    // Clearing deletes the old action and its connection, so sign-out items do not pile up over
    // repeated calls.
    m_menu->clear();
    const bool isMenu = content.control == Control::menu;
    // Without a menu there is nothing to pop up, and the click goes to the handler from the
    // constructor.
    m_button->setMenu(isMenu ? m_menu : nullptr);
    if (isMenu && content.signOutItem)
        connect(m_menu->addAction(menuItemText(*content.signOutItem)), &QAction::triggered, this, &AccessBadge::signOut);
}

}  // namespace verrin
