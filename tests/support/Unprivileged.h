#pragma once

// Permissions do not bind the superuser, and tests run as root in CI. A test
// whose case needs them begins with
//
//     if (test::ranUnprivileged())
//         return;
//
// Run by root, ranUnprivileged runs the current test again in a child process
// as the user "nobody" (through setpriv), reports the child's failures as the
// test's own and returns true. Run by anyone else it returns false, and the
// test goes on in this process.

#include "tests/support/AsyncTest.h"

namespace verrin::test {

bool ranUnprivileged();

// How long a test run again in a child process may take: long enough for a
// sanitized test program's start and one test with its waits.
constexpr int childTestTimeLimitMs = int(2 * taskTimeout.count());

}  // namespace verrin::test
