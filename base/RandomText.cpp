/*
 * Fills a buffer with random bytes from the system and returns it as text.
 */
#include "base/RandomText.h"

#include <QByteArray>

#include <sys/random.h>

#include <cerrno>

namespace verrin {

std::optional<QString> randomURLSafeText(int byteCount)
{
    QByteArray bytes(byteCount, Qt::Uninitialized);
    qsizetype filled = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so it is asked
    // again for the rest until the uninitialized buffer is full.
    while (filled < byteCount) {
        const ssize_t got = getrandom(bytes.data() + filled, size_t(byteCount - filled), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        filled += got;
    }
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace verrin
