/*
 * Looks up one receiver method by signature, then connects to it the notify signals found in the
 * source's meta-object.
 */
#include "Verrin/app/common/PropertyChanges.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

namespace verrin {

void connectEveryPropertyChange(const QObject& source, QObject& receiver, const char* method)
{
    const QMetaObject& target = *receiver.metaObject();
    const QMetaMethod slot = target.method(target.indexOfMethod(method));
    Q_ASSERT(slot.isValid());
    const QMetaObject& meta = *source.metaObject();
    // Property indexes count on from the base class, so starting at QObject's own count passes
    // over objectName.
    for (int index = QObject::staticMetaObject.propertyCount(); index < meta.propertyCount(); ++index) {
        if (const QMetaProperty property = meta.property(index); property.hasNotifySignal())
            QObject::connect(&source, property.notifySignal(), &receiver, slot);
    }
}

}  // namespace verrin
