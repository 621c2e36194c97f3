#pragma once

// What the block document and the canonical form share.

#include <QRegularExpression>
#include <QString>

namespace verrin {

// A whole text that is one picture inside a link: description, picture, link.
const QRegularExpression& linkedImageLinePattern();

// What a set-aside linked-picture line stands as inside the canonical form:
// "![](qk-video-line:N)", N its index from 0.
QString videoLinePlaceholder(qsizetype index);

}  // namespace verrin
