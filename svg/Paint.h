#pragma once

// The computed value of "fill" and "stroke".

#include "svg/RGBA.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace verrin::svg {

class Paint {
public:
    enum class Kind { color, server, none, currentColor, contextFill, contextStroke };

    // Fallbacks after a url() nest at most this deep; a deeper one is left
    // out, so reading, comparing and releasing a paint never recurse far.
    static constexpr int maxFallbackDepth = 8;

    static Paint color(RGBA color);
    // A paint server (gradient or pattern) by id, with the paint to use when
    // the reference cannot be used.
    static Paint server(QString id, std::optional<Paint> fallback);
    static Paint none() { return Paint(Kind::none); }
    static Paint currentColor() { return Paint(Kind::currentColor); }
    static Paint contextFill() { return Paint(Kind::contextFill); }
    static Paint contextStroke() { return Paint(Kind::contextStroke); }

    // "none", "currentcolor" (any case), "context-fill", "context-stroke", a
    // local url() reference with an optional fallback, or a colour.
    static std::optional<Paint> parse(QStringView text);

    Kind kind() const { return m_kind; }
    // For `color`.
    const RGBA& rgba() const { return m_color; }
    // For `server`.
    const QString& serverID() const;
    const std::optional<Paint>& fallback() const;

    bool operator==(const Paint& other) const;

private:
    struct Server;
    explicit Paint(Kind kind) : m_kind(kind) {}
    static std::optional<Paint> parse(QStringView text, int depth);

    Kind m_kind = Kind::none;
    RGBA m_color;
    std::shared_ptr<const Server> m_server;
};

struct Paint::Server {
    QString id;
    std::optional<Paint> fallback;
};

}  // namespace verrin::svg
