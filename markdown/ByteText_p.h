#pragma once

// Small helpers over the page's UTF-8 bytes, shared by the passes that read
// the text before md4c does.

#include <QByteArrayView>

namespace verrin {

inline bool isSpaceOrTab(char byte)
{
    return byte == ' ' || byte == '\t';
}

inline bool isASCIILetter(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// The bytes without spaces and tabs at either end.
inline QByteArrayView trimmedSpacesAndTabs(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isSpaceOrTab(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isSpaceOrTab(bytes.back()))
        bytes.chop(1);
    return bytes;
}

}  // namespace verrin
