#pragma once

// The text the window shows for a failure of a load or a write: the typed
// error's localized description.

#include <QString>

#include <exception>

namespace verrin {

QString errorDescription(const std::exception_ptr& error);

}  // namespace verrin
