#pragma once

// The one web page the streaming server serves: HTML with its style sheet
// and script inline, sent as it stands.

#include <QByteArray>

namespace verrin {

// The page's UTF-8 bytes.
QByteArray viewerPage();

}  // namespace verrin
