#pragma once

// Pictures written into their address: "data:image/...;base64,..." or the
// percent-encoded form. SVG image elements and page pictures read them.

#include <QByteArray>
#include <QString>

#include <optional>

namespace verrin::svg {

// The bytes of a "data:image/" address, with the header before its comma.
struct DataAddress {
    QString header;
    QByteArray bytes;
};

// The address in `href` (spaces around it ignored, and inside its base64
// payload), or none when it is no picture's data address or does not decode.
std::optional<DataAddress> readDataAddress(const std::optional<QString>& href);

}  // namespace verrin::svg
