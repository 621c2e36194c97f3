#pragma once

// What discovery concluded about an origin's OAuth sign-in.

#include "Verrin/editing/AuthError.h"
#include "Verrin/editing/ServerMetadata.h"

#include <optional>

namespace verrin {

struct Discovery {
    enum class Kind {
        found,
        // The site offers no sign-in.
        nothing,
        // The site offers sign-in in a form this program refuses; `refusal`
        // says why.
        refused,
        // No server answered well enough to tell; never kept.
        unreachable,
    };
    Kind kind = Kind::nothing;
    std::optional<ServerMetadata> metadata;
    std::optional<AuthError> refusal;

    static Discovery found(ServerMetadata metadata) { return {Kind::found, std::move(metadata), std::nullopt}; }
    static Discovery nothing() { return {Kind::nothing, std::nullopt, std::nullopt}; }
    static Discovery refused(AuthError why) { return {Kind::refused, std::nullopt, std::move(why)}; }
    static Discovery unreachable() { return {Kind::unreachable, std::nullopt, std::nullopt}; }

    // Whether the site says it offers sign-in (found, or refused).
    bool offersSignIn() const { return kind == Kind::found || kind == Kind::refused; }

    friend bool operator==(const Discovery& a, const Discovery& b)
    {
        return a.kind == b.kind && a.metadata == b.metadata
            && a.refusal.has_value() == b.refusal.has_value()
            && (!a.refusal || (a.refusal->kind() == b.refusal->kind() && a.refusal->detail() == b.refusal->detail()));
    }
};

}  // namespace verrin
