/*
 * Connects the toolbar's share signal to a menu that is parented to the tab. The menu gets
 * callbacks in place of a finished link, so the link is built from the model's state at the time
 * of the call.
 */
#include "Verrin/app/window/TabShare.h"

#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/sharing/ShareMenu.h"
#include "Verrin/sharing/SharedPicture.h"

#include <QCursor>

namespace verrin {

TabShare::TabShare(BrowserModel& model, BrowserToolbar& toolbar, QWidget* tab)
    : QObject(tab)
    , m_toolbar(&toolbar)
    , m_menu(new ShareMenu(
          [model = QPointer(&model)] {
              // The QPointer turns null when the model is destroyed, so a later call gives an
              // empty link.
              return model ? sharedLink(model->url(), model->page(), model->metadata(), model->windowTitle())
                           : SharedLink{};
          },
          [session = &model.services().loader->session()](
              const URL& picture) { return SharedPicture::fetchPNG(picture, *session); },
          tab))
{
    connect(&toolbar, &BrowserToolbar::share, this, &TabShare::show);
}

void TabShare::show()
{
    // A destroyed toolbar, or an action without a widget, gives null here and the menu opens at
    // the pointer.
    QWidget* button = m_toolbar ? m_toolbar->widgetForAction(m_toolbar->action(ToolbarItem::share)) : nullptr;
    if (button && button->isVisible())
        m_menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    else
        m_menu->popup(QCursor::pos());
}

}  // namespace verrin
