/*
 * Turns the reason a document failed into a translated message, built once at construction for
 * `what()` and again on each call of `localizedDescription()`.
 */
#include "svg/SVGError.h"

#include <QCoreApplication>

#include <utility>

namespace verrin::svg {

// The message is made by a member function that reads `m_kind` and `m_feature`, so `m_what` must
// stay declared after both.
SVGError::SVGError(Kind kind, QString feature)
    : m_kind(kind), m_feature(std::move(feature)), m_what(localizedDescription().toUtf8())
{
}

SVGError SVGError::unsupported(QString feature)
{
    return SVGError(Kind::unsupported, std::move(feature));
}

QString SVGError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::unsupported:
        return QCoreApplication::translate("SVGError", "The SVG picture uses %1, which is not supported.")
            .arg(m_feature);
    case Kind::notSVG:
        return QCoreApplication::translate("SVGError", "The document is not an SVG picture.");
    case Kind::malformed:
        return QCoreApplication::translate("SVGError", "The SVG picture is not well-formed XML.");
    case Kind::tooLarge:
        return QCoreApplication::translate("SVGError", "The SVG picture is too large.");
    case Kind::limit:
        return QCoreApplication::translate("SVGError", "The SVG picture is too complex.");
    }
    // Reached only by a value outside the enum, as every kind returns above.
    return {};
}

}  // namespace verrin::svg
