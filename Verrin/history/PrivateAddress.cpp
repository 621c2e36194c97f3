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

// The decoded, lower-cased names of the parameters in `items` ("a=1&b=2").
QStringList parameterNames(QStringView items)
{
    QStringList names;
    for (const QStringView item : items.split(u'&')) {
        const QStringView name = item.left(item.indexOf(u'='));
        names.append(QString::fromUtf8(QByteArray::fromPercentEncoding(name.toUtf8())).toLower());
    }
    return names;
}

bool hasSecretParameter(QStringView items)
{
    const QStringList names = parameterNames(items);
    return std::any_of(names.begin(), names.end(), isSecretName);
}

}  // namespace

bool isPrivateAddress(const URL& address)
{
    if (address.user || address.password)
        return true;
    if (address.query && hasSecretParameter(*address.query))
        return true;
    if (!address.fragment)
        return false;
    // A fragment holds parameters as a query does, or after a route's "?"
    // ("#/callback?code=...").
    const QStringView fragment = *address.fragment;
    const qsizetype question = fragment.indexOf(u'?');
    return hasSecretParameter(fragment) || (question >= 0 && hasSecretParameter(fragment.sliced(question + 1)));
}

}  // namespace verrin
