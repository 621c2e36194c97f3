#pragma once

// A full disk for tests of what a write does when no space is left. A test
// that needs one begins with
//
//     if (const std::optional<QString> disk = test::smallDiskFolder()) {
//         ... the case, on the small disk at *disk ...
//         return;
//     }
//     if (test::ranOnSmallDisk(64 * 1024))
//         return;
//     ... the same case through a failing write, where no disk can be made ...
//
// ranOnSmallDisk runs the current test again in a child process with a mount
// namespace of its own (and, for a user other than root, a user namespace),
// in which a tmpfs of the given size is mounted at a fresh folder; the child
// finds the folder with smallDiskFolder(). The mount is the child's alone and
// goes with it. Systems that allow no such namespace (some containers) make
// ranOnSmallDisk return false.

#include <QString>

#include <optional>

namespace verrin::test {

// In the child: the small disk's folder. Elsewhere: none.
std::optional<QString> smallDiskFolder();

// Runs the current test on a small disk of `bytes` in a child process and
// reports the child's failures as the test's own; false when no small disk
// can be made here.
bool ranOnSmallDisk(qint64 bytes);

}  // namespace verrin::test
