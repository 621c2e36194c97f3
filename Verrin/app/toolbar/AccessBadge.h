#pragma once

// The toolbar badge that tells what the user may do with the page: a small
// progress bar while the rights are checked, "Read Only", a sign-in button,
// or a menu with the signed-in state and its sign-out item.

#include "Verrin/app/toolbar/ToolbarItems.h"

#include <QWidget>

class QMenu;
class QProgressBar;
class QToolButton;

namespace verrin {

class AccessBadge : public QWidget {
    Q_OBJECT
public:
    explicit AccessBadge(QWidget* parent = nullptr);

    // `iconOnly` shows the symbol without the title.
    void setContent(const AccessBadgeContent& content, bool iconOnly = false);

    QToolButton* button() const { return m_button; }

Q_SIGNALS:
    void signIn();
    void signOut();

private:
    QProgressBar* m_progress;
    QToolButton* m_button;
    QMenu* m_menu;
    bool m_signsIn = false;
};

}  // namespace verrin
