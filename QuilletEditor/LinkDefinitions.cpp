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
    if (start >= line.size() || line[start] != u'[' || !line.contains(u"]:"))
        return false;
    return definitionPattern().match(line).hasMatch();
}

}  // namespace verrin
