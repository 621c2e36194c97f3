/*
 * Builds the toolbar once and afterwards only changes how its items look. setState pushes one
 * browser state through toolbarItemState into the actions and widgets and keeps a copy, which
 * serves a palette change or an address bar that arrives later. Clicks leave as signals and do not
 * touch the kept state. Items built with addButton are found in m_actions; back, forward, bookmark
 * and the editing mode are separate widgets updated by hand.
 */
#include "Verrin/app/toolbar/BrowserToolbar.h"

#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/app/toolbar/AccessBadge.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/toolbar/BookmarkButton.h"
#include "Verrin/app/toolbar/HistoryButton.h"
#include "Verrin/app/common/Tints.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace verrin {

BrowserToolbar::BrowserToolbar(QWidget* parent)
    : QToolBar(parent)
    , m_back(new HistoryButton(this))
    , m_forward(new HistoryButton(this))
    , m_badge(new AccessBadge(this))
    , m_bookmark(new BookmarkButton(this))
{
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    addButton(ToolbarItem::outline, &BrowserToolbar::toggleOutline);
    addWidget(m_back);
    addWidget(m_forward);
    addButton(ToolbarItem::home, &BrowserToolbar::goHome);
    // The separator marks the place where setAddressBar will insert the bar, which is handed in
    // later.
    m_addressBarPlace = addSeparator();
    addWidget(m_badge);

    addButton(ToolbarItem::share, &BrowserToolbar::share);
    addButton(ToolbarItem::edit, &BrowserToolbar::edit);
    addButton(ToolbarItem::newPage, &BrowserToolbar::newPage);
    m_bookmarkAction = addWidget(m_bookmark);
    connect(m_bookmark, &QToolButton::clicked, this, &BrowserToolbar::toggleBookmark);

    auto* modes = new QWidget(this);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    // A button group is exclusive by default, so checking one mode unchecks the other.
    auto* group = new QButtonGroup(modes);
    for (auto** button : {&m_rich, &m_markdown}) {
        *button = new QToolButton(modes);
        (*button)->setCheckable(true);
        (*button)->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(*button);
        modeRow->addWidget(*button);
    }
    m_rich->setText(tr("Rich"));
    m_markdown->setText(tr("Markdown"));
    // clicked comes from activating the button, not from setChecked, so showEditorMode can update
    // both buttons without reporting a choice.
    connect(m_rich, &QToolButton::clicked, this, [this] { Q_EMIT richEditorChosen(true); });
    connect(m_markdown, &QToolButton::clicked, this, [this] { Q_EMIT richEditorChosen(false); });
    m_editorModeAction = addWidget(modes);
    addButton(ToolbarItem::cancelEdit, &BrowserToolbar::cancelEdit)->setShortcut(cancelEditShortcut());
    QAction* publishAction = addButton(ToolbarItem::publish, &BrowserToolbar::publish);
    publishAction->setShortcut(publishShortcut());
    // The toolbar makes the tool button for an action itself, so its style has to be reached
    // through widgetForAction.
    if (auto* publishButton = qobject_cast<QToolButton*>(widgetForAction(publishAction))) {
        publishButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        applyTint(*publishButton, Tint::green);
    }

    connect(m_back, &HistoryButton::go, this, &BrowserToolbar::goBack);
    connect(m_forward, &HistoryButton::go, this, &BrowserToolbar::goForward);
    connect(m_badge, &AccessBadge::signIn, this, &BrowserToolbar::signIn);
    connect(m_badge, &AccessBadge::signOut, this, &BrowserToolbar::signOut);
    // Comes last because setState uses the widgets and actions made above, m_bookmarkAction and
    // m_editorModeAction among them.
    setState({});
}

QAction* BrowserToolbar::addButton(ToolbarItem item, void (BrowserToolbar::*signal)())
{
    QAction* action = addAction(QString());
    connect(action, &QAction::triggered, this, signal);
    // emplace keeps the first action of an item, so an item is to be added only once.
    m_actions.emplace(item, action);
    return action;
}

void BrowserToolbar::setAddressBar(AddressBar* addressBar)
{
    m_addressBar = addressBar;
    // A state may have been set before the bar arrived, so the kept one is applied now.
    addressBar->setEditable(isGranted(m_state.access));
    // The bar goes in before the separator, which has then done its work and is hidden.
    insertWidget(m_addressBarPlace, addressBar);
    m_addressBarPlace->setVisible(false);
}

QAction* BrowserToolbar::action(ToolbarItem item) const
{
    const auto found = m_actions.find(item);
    // Null for items that are not built with addButton, such as back or bookmark.
    return found == m_actions.end() ? nullptr : found->second;
}

void BrowserToolbar::setState(const BrowserState& state)
{
    m_state = state;
    for (const auto& [item, action] : m_actions) {
        const ToolbarItemState shown = toolbarItemState(item, state);
        action->setText(shown.title);
        action->setIcon(themedIcon(shown.icon, palette()));
        action->setToolTip(shown.help);
        action->setVisible(shown.visible);
        action->setEnabled(shown.enabled);
    }
    m_back->setItem(toolbarItemState(ToolbarItem::back, state));
    m_back->setSteps(historyMenuItems(state.backStack));
    m_forward->setItem(toolbarItemState(ToolbarItem::forward, state));
    m_forward->setSteps(historyMenuItems(state.forwardStack));
    m_badge->setContent(accessBadgeContent(state.access, badgeOrigin(state.url), badgeForReading(state)));
    // There is no address bar yet when the constructor makes its own call.
    if (m_addressBar)
        m_addressBar->setEditable(isGranted(state.access));
    const ToolbarItemState bookmark = toolbarItemState(ToolbarItem::bookmark, state);
    m_bookmark->setItem(bookmark);
    // In a toolbar a widget's visibility is ruled by its action, so hiding the button alone is not
    // enough.
    m_bookmarkAction->setVisible(bookmark.visible);
    showEditorMode(state);
}

void BrowserToolbar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    // Icons and tints follow the bar's colours.
    if (event->type() == QEvent::PaletteChange)
        setState(m_state);
}

void BrowserToolbar::showEditorMode(const BrowserState& state)
{
    const ToolbarItemState mode = toolbarItemState(ToolbarItem::editorMode, state);
    m_editorModeAction->setVisible(mode.visible);
    m_rich->setToolTip(mode.help);
    m_markdown->setToolTip(mode.help);
    m_rich->setEnabled(mode.enabled);
    m_markdown->setEnabled(mode.enabled);
    // With no editor open Rich counts as chosen; an open editor with isRich false checks Markdown.
    const bool rich = !state.editor || state.editor->isRich;
    m_rich->setChecked(rich);
    m_markdown->setChecked(!rich);
}

}  // namespace verrin
