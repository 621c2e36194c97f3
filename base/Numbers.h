#pragma once

// Numbers read and written the same way whatever the process locale is (Qt
// sets the C library's locale from the environment, so strtod and printf
// would read and write "1,5" under some locales).

#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// The whole text read as the C library reads a floating-point number in the
// "C" locale: an optional sign, then decimal digits with an optional point and
// exponent, "0x" hexadecimal digits with an optional point and "p" exponent,
// "inf", "infinity" or "nan" (any case). None when anything else is in the
// text, white space included, or when the number is out of a double's range.
std::optional<double> parseNumber(QStringView text);

// The shortest text that reads back as the same double, with "." as the
// decimal point and no digit grouping ("16", "1.5", "1e+21").
QString formatNumber(double value);

}  // namespace verrin
