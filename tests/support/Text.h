#pragma once

// Text written out in a test as UTF-8.

#include <QString>

namespace verrin::test {

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace verrin::test
