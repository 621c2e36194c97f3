#pragma once

// Addresses written out in tests, parsed. A test's own address is always
// valid, so one that does not parse throws, which fails the test at once.

#include "base/URL.h"

#include <QStringView>
#include <QUrl>

namespace verrin::test {

URL address(QStringView text);
URL address(const QString& text);
URL address(const char* text);  // UTF-8
// A loopback server's address, as Qt gives it.
URL address(const QUrl& url);

}  // namespace verrin::test
