/*
 * Measures how much two texts share at each end: equal stretches are passed over by memcmp in runs
 * of 512 characters, and the rest is walked one by one.
 */
#include "QuilletEditor/RecentTexts.h"

#include <algorithm>
#include <cstring>

namespace verrin {

namespace {

// Characters compared at once by memcmp, before the first differing one is
// looked for one by one.
constexpr qsizetype comparedRun = 512;

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype at = 0;
    while (at + comparedRun <= most && std::memcmp(a.data() + at, b.data() + at, comparedRun * sizeof(QChar)) == 0)
        at += comparedRun;
    while (at < most && a[at] == b[at])
        ++at;
    return at;
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype most)
{
    const QChar* aEnd = a.data() + a.size();
    const QChar* bEnd = b.data() + b.size();
    qsizetype at = 0;
    while (at + comparedRun <= most
           && std::memcmp(aEnd - at - comparedRun, bEnd - at - comparedRun, comparedRun * sizeof(QChar)) == 0)
        at += comparedRun;
    while (at < most && aEnd[-at - 1] == bEnd[-at - 1])
        ++at;
    return at;
}

}  // namespace

TextAgreement TextAgreement::of(QStringView a, QStringView b)
{
    TextAgreement agreement;
    agreement.prefix = commonPrefix(a, b);
    // The limit keeps the suffix off characters that the prefix has counted: "aaa" and "aa" share
    // a prefix of 2, which leaves 2 - 2 = 0 for the suffix although both end in "aa".
    agreement.suffix = commonSuffix(a, b, std::min(a.size(), b.size()) - agreement.prefix);
    return agreement;
}

}  // namespace verrin
