#pragma once

// Whole addresses typed into a link sheet and whether a link may take them
// from a page on the web or on this computer: the one table that both link
// sheets (the page editor's and the rich editor component's) are held to.

#include "base/URL.h"

#include <optional>

namespace verrin::test {

struct LinkRuleCase {
    const char* typed;
    bool fromLocalPage;
    bool taken;
};

inline constexpr LinkRuleCase linkRuleCases[] = {
    {"https://b.test/x.md", false, true},
    {"http://b.test/", false, true},
    {"HTTPS://b.test/", false, true},
    {"mailto:ada@a.test", false, true},
    {"javascript:alert(1)", false, false},
    {"JavaScript:alert(1)", true, false},
    {"javascript://b.test/%0Aalert(1)", false, false},
    {"data:text/html,<b>x</b>", false, false},
    {"data://b.test/text/html,x", false, false},
    {"vbscript://b.test/x", false, false},
    {"ftp://b.test/file", false, false},
    {"file://b.test/etc/passwd", false, false},
    {"file://b.test/home/ada/other.md", true, true},
};

inline std::optional<URL> linkRulePage(const LinkRuleCase& test)
{
    return URL::parse(test.fromLocalPage ? u"file:///home/ada/notes/today.md" : u"https://a.test/notes/today.md");
}

}  // namespace verrin::test
