#pragma once

// Opens a page in a new window of the registry, shows the window, makes it
// active and waits for the page, as the window tests begin.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"

#include "tests/browser/BrowserFakes.h"

#include <QSize>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace verrin::test {

inline BrowserTab* openShownTab(WindowRegistry& registry, const URL& address, QSize size = {})
{
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address});
    BrowserWindow* window = tab->browserWindow();
    if (size.isValid())
        window->resize(size);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(waitForLoad(tab->model()));
    return tab;
}

}  // namespace verrin::test
