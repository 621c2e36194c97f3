#include "Verrin/app/common/Icons.h"

#include <QImage>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Every icon has a picture of its own for desktops whose theme lacks it.
TEST(Icons, EveryIconHasAFallbackPicture)
{
    for (int value = 0; value <= int(Icon::checkmark); ++value) {
        const Icon which = Icon(value);
        const QImage picture(fallbackIconPath(which));
        EXPECT_FALSE(picture.isNull()) << iconName(which).toStdString();
        EXPECT_FALSE(themedIcon(which).isNull()) << iconName(which).toStdString();
    }
}

}  // namespace
}  // namespace verrin
