#pragma once

// Clicking a row of the headings outline where it is drawn, as the reader does.

#include "Verrin/app/outline/OutlineSidebar.h"

#include "tests/support/AsyncTest.h"

#include <QTest>

namespace verrin::test {

// Scrolls the outline to the row of `slug`, waits until it is laid out and
// clicks its middle; false where the outline has no such row.
inline bool clickOutlineRow(OutlineSidebar& outline, const QString& slug)
{
    const QModelIndex row = outline.rowIndex(slug);
    if (!row.isValid())
        return false;
    const auto shown = [&] {
        outline.scrollTo(row);
        return outline.viewport()->rect().contains(outline.visualRect(row).center());
    };
    if (!waitUntil(shown))
        return false;
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
    return true;
}

}  // namespace verrin::test
