/*
 * GoogleTest finds these overloads through the argument's type, so they stay in the global
 * namespace, where Qt normally declares QString.
 */
#pragma once

// Failures print texts as text, not as bytes.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < lines.size(); ++i)
        *out << (i ? ", \"" : "\"") << lines[i].toStdString() << '"';
    *out << ']';
}
