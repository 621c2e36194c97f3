#pragma once

// Whether a window shows the loading logo over its page, and after how long:
// only while a page loads, soon for a window's first page, later for a
// page that replaces another, never for a reload of the page on show.

#include <chrono>
#include <optional>

namespace verrin {

class BrowserModel;

constexpr std::chrono::milliseconds firstPageLogoDelay{200};
constexpr std::chrono::milliseconds nextPageLogoDelay{500};

std::optional<std::chrono::milliseconds> loadingLogoDelay(const BrowserModel& model);

}  // namespace verrin
