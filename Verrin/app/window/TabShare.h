#pragma once

// A tab's share menu, made for its model and shown under the toolbar's
// Share button (or at the pointer while the button is hidden), by the
// button and by the File menu's Share.

#include <QObject>
#include <QPointer>

namespace verrin {

class BrowserModel;
class BrowserToolbar;
class ShareMenu;

class TabShare : public QObject {
    Q_OBJECT
public:
    TabShare(BrowserModel& model, BrowserToolbar& toolbar, QWidget* tab);

    void show();
    ShareMenu* menu() const { return m_menu; }

private:
    QPointer<BrowserToolbar> m_toolbar;
    ShareMenu* m_menu;
};

}  // namespace verrin
