#pragma once

// How the audio views write times: a position as "4:05", or "1:02:03" from
// an hour on; a length as abbreviated units ("1 hr 5 min"); a speed as
// "1.25×" in the user's locale; a time for screen readers in full unit names
// ("1 hour, 5 minutes").

#include <QLocale>
#include <QString>

namespace verrin {

QString playTime(double seconds);
// Hours and minutes, those that are not zero ("0 min" under a minute).
QString lengthText(double seconds);
QString rateText(float rate, const QLocale& locale = {});
// The largest of hours, minutes and seconds that is not zero, and the next
// unless it is zero, in whole units ("0 seconds" for nothing).
QString spokenTime(double seconds);

}  // namespace verrin
