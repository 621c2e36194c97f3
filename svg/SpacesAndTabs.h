#pragma once

// The trimming of lengths, transforms, timing texts and references: spaces
// and tabs, and nothing else, removed at both ends.

#include <QStringView>

namespace verrin::svg {

inline QStringView spacesAndTabsTrimmed(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

}  // namespace verrin::svg
