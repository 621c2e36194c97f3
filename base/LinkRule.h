#pragma once

// Which addresses a link written in an edited page may lead to: web and mail
// addresses, and files on this computer from a page on this computer only.
// Every other scheme ("javascript:", "data:", "file:" from a web page, ...)
// is refused, so that a link the user writes can run nothing and read no
// local file when the page is opened elsewhere. Both link sheets, the page
// editor's and the rich editor component's, ask this one rule.

#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin::LinkRule {

// What a typed address leads to, or why it leads nowhere it may (empty when
// there is nothing to say, as for an empty field).
struct Target {
    std::optional<URL> address;
    QString refusal;
};

// Why the absolute `address` may not be linked from the page at `page` (none:
// no page), in words for the user; empty when it may.
QString refusal(const URL& address, const std::optional<URL>& page);

// What the user typed into an address field, without the spaces and tabs at
// its ends: a line break is part of what was typed, and leaves it no address.
QString typedAddress(const QString& typed);

// Whether `scheme` names a link without an authority that the rule takes
// ("mailto"), so that an address like "mailto:ada@a.test" is read as it is.
bool isAuthorityFree(const QString& scheme);

}  // namespace verrin::LinkRule
