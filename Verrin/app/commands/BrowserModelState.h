#pragma once

// The toolbar's, status bar's and menus' view of a window's model.

#include "Verrin/app/commands/BrowserState.h"
#include "Verrin/browser/BrowserModel.h"

namespace verrin {

// What `model` shows now.
BrowserState browserState(const BrowserModel& model);

}  // namespace verrin
