#include "Verrin/history/PrivateAddress.h"

#include <QByteArray>
#include <QStringList>

#include <array>

namespace verrin {
namespace {

constexpr std::array<QStringView, 13> secretNames{u"token", u"code", u"key", u"secret", u"password", u"passwd",
    u"pwd", u"session", u"auth", u"sig", u"signature", u"state", u"ticket"};

// A name is secret when it is one of the names, ends with "_" or "-" and one,
// or begins with one and "_" ("session_id"); "key-id" and "authority" are not.
bool isSecretName(const QString& name)
{
    for (const QStringView secret : secretNames) {
        if (name == secret)
            return true;
        if (name.endsWith(secret)) {
            const QChar before = name.at(name.size() - secret.size() - 1);
            if (before == u'_' || before == u'-')
                return true;
        }
        if (name.size() > secret.size() && name.startsWith(secret) && name.at(secret.size()) == u'_')
            return true;
    }
    return false;
}

enum class Items { all, withValues };

// The decoded, lower-cased names of the parameters in `items` ("a=1&b=2");
// with Items::withValues only of those with a "=" (a fragment without one
// names a place in the page, not a parameter).
QStringList parameterNames(QStringView items, Items which)
{
    QStringList names;
    for (const QStringView item : items.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0 && which == Items::withValues)
            continue;
        const QStringView name = item.left(equals);
        names.append(QString::fromUtf8(QByteArray::fromPercentEncoding(name.toUtf8())).toLower());
    }
    return names;
}

bool hasSecretParameter(QStringView items, Items which)
{
    const QStringList names = parameterNames(items, which);
    return std::any_of(names.begin(), names.end(), isSecretName);
}

}  // namespace

bool isPrivateAddress(const URL& address)
{
    if (address.user || address.password)
        return true;
    if (address.query && hasSecretParameter(*address.query, Items::all))
        return true;
    if (!address.fragment)
        return false;
    // A fragment holds parameters as a query does, or after a route's "?"
    // ("#/callback?code=...").
    const QStringView fragment = *address.fragment;
    const qsizetype question = fragment.indexOf(u'?');
    return hasSecretParameter(fragment, Items::withValues)
        || (question >= 0 && hasSecretParameter(fragment.sliced(question + 1), Items::withValues));
}

}  // namespace verrin
