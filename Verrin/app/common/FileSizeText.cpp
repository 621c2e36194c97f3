/*
 * Leaves the formatting of byte counts to the locale.
 */
#include "Verrin/app/common/FileSizeText.h"

namespace verrin {

QString fileSizeText(qint64 bytes, const QLocale& locale)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace verrin
