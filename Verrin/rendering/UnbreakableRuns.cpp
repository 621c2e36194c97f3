#include "Verrin/rendering/UnbreakableRuns.h"

#include <QTextBoundaryFinder>

namespace verrin {

std::vector<UnbreakableRun> longUnbreakableRuns(const QString& text)
{
    std::vector<UnbreakableRun> runs;
    if (text.size() <= maxUnbreakableRun)
        return runs;
    // Qt's own line breaking rules, the ones its layout wraps by.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        if (next - previous > maxUnbreakableRun)
            runs.push_back({previous, int(next)});
        previous = int(next);
    }
    return runs;
}

}  // namespace verrin
