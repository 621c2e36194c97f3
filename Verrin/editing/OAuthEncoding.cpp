/*
 * Writes name and value pairs as query text, reads single values back out of an address, and
 * derives a PKCE challenge. Form bodies and addresses share formEncoded and differ in the
 * treatment of "+": addingQueryItems leaves it as it is.
 */
#include "Verrin/editing/OAuthEncoding.h"

#include <QCryptographicHash>
#include <QUrl>

namespace verrin {

namespace {

// What a URL query component may hold unencoded (RFC 3986: pchar, "/", "?").
bool allowedInQuery(char32_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return QStringView(u"-._~!$&'()*+,;=:@/?").contains(QChar(c));
}

QString encodedComponent(const QString& text, QStringView alsoEncoded)
{
    QString encoded;
    for (const char32_t c : text.toUcs4()) {
        if (allowedInQuery(c) && !alsoEncoded.contains(QChar(c)))
            encoded.append(QChar(c));
        else
            appendPercentEncoded(encoded, c);
    }
    return encoded;
}

QString urlSafeBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

QString formEncoded(const FormFields& fields, PlusSign plus)
{
    QStringList pairs;
    // The first "=" of a pair ends the name, so a value may hold more of them: name "a=b" with
    // value "c=d&e" becomes "a%3Db=c=d%26e".
    for (const auto& [name, value] : fields)
        pairs.append(encodedComponent(name, u"&=") + u'=' + encodedComponent(value, u"&"));
    QString text = pairs.join(u'&');
    if (plus == PlusSign::encoded)
        text.replace(u'+', u"%2B"_qs);
    return text;
}

URL addingQueryItems(const URL& address, const FormFields& fields)
{
    URL result = address;
    const QString added = formEncoded(fields, PlusSign::asIs);
    // An address ending in a bare "?" has an empty query, which counts as none so that the result
    // does not begin with "&".
    result.query = address.query && !address.query->isEmpty() ? *address.query + u'&' + added : added;
    return result;
}

std::optional<QString> queryValue(const URL& address, const QString& name)
{
    if (!address.query)
        return std::nullopt;
    for (const QString& item : address.query->split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QString itemName = QUrl::fromPercentEncoding((equals < 0 ? item : item.first(equals)).toUtf8());
        if (itemName != name)
            continue;
        // The first item of that name decides: "code&code=1" gives none, while "code=" gives an
        // empty string. A "+" stays a plus, since only percent escapes are decoded.
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.sliced(equals + 1).toUtf8());
    }
    return std::nullopt;
}

QString codeChallenge(const QString& verifier)
{
    // The raw 32-byte digest is encoded, not its hex text, which gives 43 characters.
    return urlSafeBase64(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

}  // namespace verrin
