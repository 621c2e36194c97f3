#pragma once

// Parsing formulas into the text form of their trees, for expected trees
// written as text.

#include "math/MathFormula.h"
#include "math/NodeText.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* stream)
{
    *stream << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace verrin::math::testing {

// The tree of a formula parsed on a page of its own, or its error as
// "error KIND at POSITION".
inline QString tree(const QString& latex, MathMacros& page)
{
    try {
        return nodeListText(parseFormula(latex, page).nodes);
    } catch (const MathError& error) {
        return QStringLiteral("error %1 at %2").arg(QString::fromLatin1(error.kindName())).arg(error.position);
    }
}

inline QString tree(const QString& latex)
{
    MathMacros page;
    return tree(latex, page);
}

// A table case: a formula and its expected tree.
struct Case {
    QString latex;
    QString expected;
};

inline void expectTrees(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(tree(c.latex), c.expected) << c.latex.toStdString();
}

}  // namespace verrin::math::testing
