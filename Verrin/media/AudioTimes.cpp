#include "Verrin/media/AudioTimes.h"

#include <QCoreApplication>

#include <cmath>

namespace verrin {

namespace {

qint64 wholeSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString playTime(double seconds)
{
    const qint64 total = wholeSeconds(seconds);
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const QString rest = twoDigits(total % 60);
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(twoDigits(minutes), rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

QString lengthText(double seconds)
{
    const qint64 minutesTotal = wholeSeconds(seconds) / 60;
    const qint64 hours = minutesTotal / 60;
    const qint64 minutes = minutesTotal % 60;
    const QString hourText = QCoreApplication::translate("AudioTimes", "%1 hr").arg(hours);
    const QString minuteText = QCoreApplication::translate("AudioTimes", "%1 min").arg(minutes);
    if (hours == 0)
        return minuteText;
    return minutes == 0 ? hourText : hourText + u' ' + minuteText;
}

QString rateText(float rate, const QLocale& locale)
{
    return locale.toString(double(rate), 'g', 3) + QChar(0x00D7);
}

}  // namespace verrin
