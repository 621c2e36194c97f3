#pragma once

// A count of bytes as the program shows sizes: in decimal units ("1.2 kB",
// "340 bytes") with one fraction digit, in the numbers of `locale`.

#include <QLocale>
#include <QString>

namespace verrin {

QString fileSizeText(qint64 bytes, const QLocale& locale = QLocale());

}  // namespace verrin
