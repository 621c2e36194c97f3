#pragma once

// Following every observable property of a model at once.

class QObject;

namespace verrin {

// Connects the change signal of every property of `source` (those of its
// own class and of the classes between it and QObject) to the signal or
// slot `method` of `receiver`, named by its normalized signature
// ("refresh()").
void connectEveryPropertyChange(const QObject& source, QObject& receiver, const char* method);

}  // namespace verrin
