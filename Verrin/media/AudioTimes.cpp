/*
 * Writes times and speeds as text for the audio views. The three time functions pass through
 * wholeSeconds(), then split the total by whole division, so fractions are dropped and never
 * rounded up. Unit names are looked up for translation under the context "AudioTimes".
 */
#include "Verrin/media/AudioTimes.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>

namespace verrin {

namespace {

qint64 wholeSeconds(double seconds)
{
    // Tested before the conversion, since turning NaN or infinity into an integer is undefined.
    // Negative values count as 0, and 59.9 gives 59.
    return std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString unitText(qint64 count, const char* one, const char* many)
{
    return count == 1 ? QCoreApplication::translate("AudioTimes", one)
                      : QCoreApplication::translate("AudioTimes", many).arg(count);
}

}  // namespace

QString playTime(double seconds)
{
    const qint64 total = wholeSeconds(seconds);
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const QString rest = twoDigits(total % 60);
    // Minutes are padded only after an hour: 3723 s gives "1:02:03", 245 s gives "4:05".
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(twoDigits(minutes), rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

QString lengthText(double seconds)
{
    // Seconds left over are dropped: 3659 s is 60 whole minutes, written "1 hr".
    const qint64 minutesTotal = wholeSeconds(seconds) / 60;
    const qint64 hours = minutesTotal / 60;
    const qint64 minutes = minutesTotal % 60;
    const QString hourText = QCoreApplication::translate("AudioTimes", "%1 hr").arg(hours);
    const QString minuteText = QCoreApplication::translate("AudioTimes", "%1 min").arg(minutes);
    if (hours == 0)
        return minuteText;
    return minutes == 0 ? hourText : hourText + u' ' + minuteText;
}

QString spokenTime(double seconds)
{
    const qint64 total = wholeSeconds(seconds);
    const std::array<qint64, 3> counts{total / 3600, total / 60 % 60, total % 60};
    const std::array<QString, 3> units{unitText(counts[0], "1 hour", "%1 hours"),
        unitText(counts[1], "1 minute", "%1 minutes"), unitText(counts[2], "1 second", "%1 seconds")};
    // The largest unit that is not zero, and the next one unless it is zero.
    const auto first = std::find_if(counts.begin(), counts.end(), [](qint64 count) { return count != 0; });
    if (first == counts.end())
        return units.back();
    const std::size_t largest = std::size_t(first - counts.begin());
    // The first test keeps the second from reading past the array when seconds are the largest
    // unit. 3605 s counts as 1, 0, 5 and gives "1 hour": the seconds are not joined across the
    // empty minutes.
    if (largest + 1 == counts.size() || counts[largest + 1] == 0)
        return units[largest];
    return units[largest] + u", "_qs + units[largest + 1];
}

QString rateText(float rate, const QLocale& locale)
{
    return locale.toString(double(rate), 'g', 3) + QChar(0x00D7);
}

}  // namespace verrin
