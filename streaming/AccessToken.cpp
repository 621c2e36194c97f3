/*
 * Reads the streaming access token from disk and falls back to making one. A file that cannot be
 * opened, or whose text is too short or has other characters, counts as no token, so
 * loadOrMakeAccessToken draws a new one and writes it to the same path.
 */
#include "streaming/AccessToken.h"

#include "base/ApplicationDataFolder.h"
#include "base/RandomText.h"
#include "base/WriteAtomically.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace verrin {

namespace {

// A token file longer than this holds no token of ours.
constexpr qint64 maxTokenFileBytes = 4096;

std::optional<QString> storedToken(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString token = QString::fromUtf8(file.read(maxTokenFileBytes)).trimmed();
    // The pattern also accepts empty text, so the length test must stay beside it.
    static const QRegularExpression urlSafe(u"^[A-Za-z0-9_-]*$"_qs);
    if (token.size() < minStoredTokenLength || !urlSafe.match(token).hasMatch())
        return std::nullopt;
    return token;
}

}  // namespace

QString streamingFolder()
{
    return appDataFolder() + u"/Pantile"_qs;
}

std::optional<QString> loadOrMakeAccessToken(const QString& folder)
{
    const QString path = folder + u"/token"_qs;
    if (std::optional<QString> token = storedToken(path))
        return token;
    std::optional<QString> token = randomURLSafeText(accessTokenBytes);
    if (token)
        (void)writeAtomically(token->toUtf8(), path);
    return token;
}

}  // namespace verrin
