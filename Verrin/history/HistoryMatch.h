#pragma once

// One page the history search found: its address and title, the snippet of
// its text around the matched words, when it was last visited and how often.

#include "base/URL.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace verrin {

struct HistoryMatch {
    URL url;
    QString title;
    // At most 14 words of the page's text; each matched word is wrapped in
    // U+0001 (before) and U+0002 (after), and "…" marks where text was cut.
    std::optional<QString> snippet;
    QDateTime lastVisit;
    qint64 visits = 0;

    friend bool operator==(const HistoryMatch&, const HistoryMatch&) = default;
};

size_t qHash(const HistoryMatch& match, size_t seed = 0);

}  // namespace verrin
