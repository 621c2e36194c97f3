/*
 * Builds a translated sentence for a failure, chosen by its kind, with the untranslated reason in
 * place of %1.
 */
#include "fonts/FontFailure.h"

#include <QCoreApplication>

namespace verrin {

QString FontFailure::localizedDescription() const
{
    const QString reason = QString::fromLatin1(m_reason);
    switch (m_kind) {
    case Kind::malformed:
        return QCoreApplication::translate("FontFailure", "The font is damaged (%1).").arg(reason);
    case Kind::tooLarge:
        return QCoreApplication::translate("FontFailure", "The font is too large (%1).").arg(reason);
    case Kind::unsupported:
        return QCoreApplication::translate("FontFailure", "The font's format is not supported (%1).").arg(reason);
    }
    // Reached only when the kind holds none of the enumerators; the bare reason then serves.
    return reason;
}

}  // namespace verrin
