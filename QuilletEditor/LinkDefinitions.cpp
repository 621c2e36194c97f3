#include "QuilletEditor/LinkDefinitions.h"

namespace verrin {

const QRegularExpression& definitionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^ {0,3}\[[^\]]+\]:[ \t]*(<[^>]*>|\S+)([ \t]+("[^"]*"|'[^']*'|\([^)]*\)))?[ \t]*\n?$)"));
    return pattern;
}

bool isDefinitionLine(QStringView line)
{
    // Cheap refusals first: most lines are no definition.
    qsizetype start = 0;
    while (start < line.size() && start < 3 && line[start] == u' ')
        ++start;
    if (start >= line.size() || line[start] != u'[' || !holdsDefinitionMark(line))
        return false;
    return definitionPattern().match(line).hasMatch();
}

bool holdsDefinitionMark(QStringView line)
{
    // A search for one character is the fast one.
    for (qsizetype at = line.indexOf(u']'); at >= 0; at = line.indexOf(u']', at + 1))
        if (at + 1 < line.size() && line[at + 1] == u':')
            return true;
    return false;
}

}  // namespace verrin
