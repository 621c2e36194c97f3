#pragma once

// One closure made into a value, so that closures can travel in the page
// view's environment. Any two callbacks compare equal: handing a view a new
// closure never by itself makes it update.

#include <functional>

namespace verrin {

template<typename... Arguments>
struct Callback {
    std::function<void(Arguments...)> call;

    void operator()(Arguments... arguments) const { call(std::forward<Arguments>(arguments)...); }

    friend bool operator==(const Callback&, const Callback&) { return true; }
};

}  // namespace verrin
