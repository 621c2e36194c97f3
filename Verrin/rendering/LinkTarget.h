#pragma once

// Where a link opens when it does not open in place: a new tab of the same
// window, in front or behind the current one, or a new window.

#include <variant>

namespace verrin {

struct LinkTarget {
    struct NewTab {
        bool background = false;  // behind the current tab, which stays in front
        friend bool operator==(const NewTab&, const NewTab&) = default;
    };
    struct NewWindow {
        friend bool operator==(const NewWindow&, const NewWindow&) = default;
    };

    std::variant<NewTab, NewWindow> value;

    static LinkTarget newTab(bool background) { return {NewTab{background}}; }
    static LinkTarget newWindow() { return {NewWindow{}}; }

    friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

}  // namespace verrin
