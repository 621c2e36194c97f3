#pragma once

// Small text helpers shared by the theme sheet files.

#include "base/UnicodeText.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace verrin {

// A text between typographic quotes, as problems name what they read.
inline QString quoted(QStringView text)
{
    return u'“' + text.toString() + u'”';
}

inline bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The text without spaces and tabs at either end.
inline QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The words of a text cut at Unicode white space, empty words dropped.
inline QList<QStringView> whiteSpaceWords(QStringView text)
{
    QList<QStringView> words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isWhiteSpace(text[i].unicode()))
            continue;
        if (i > start)
            words.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return words;
}

}  // namespace verrin
