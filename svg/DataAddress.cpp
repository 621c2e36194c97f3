/*
 * Splits a picture's data address at its first comma and decodes what follows as base64 or percent
 * encoding, as the header says.
 */
#include "svg/DataAddress.h"

#include "svg/Words.h"

namespace verrin::svg {

std::optional<DataAddress> readDataAddress(const std::optional<QString>& href)
{
    if (!href)
        return std::nullopt;
    const QStringView text = trimmedSpace(*href);
    const qsizetype comma = text.indexOf(u',');
    // The prefix is matched by exact case. An empty payload after the comma still gives an
    // address, one with no bytes.
    if (!text.startsWith(u"data:image/") || comma < 0)
        return std::nullopt;
    DataAddress address{text.first(comma).toString(), {}};
    const QStringView payload = text.sliced(comma + 1);
    if (address.header.contains(u";base64")) {
        QByteArray alphabet;
        alphabet.reserve(payload.size());
        // Characters outside the base64 alphabet, such as line breaks, are dropped before
        // decoding.
        for (const QChar c : payload) {
            const char16_t u = c.unicode();
            if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+'
                || u == u'/' || u == u'=')
                alphabet.push_back(char(u));
        }
        const auto decoded = QByteArray::fromBase64Encoding(alphabet);
        if (!decoded)
            return std::nullopt;
        address.bytes = *decoded;
    } else {
        address.bytes = QByteArray::fromPercentEncoding(payload.toUtf8());
    }
    return address;
}

}  // namespace verrin::svg
