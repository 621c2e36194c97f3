/*
 * Forwards canonicalMarkdown to the uncached form, handling the whole text at once.
 */
#include "QuilletEditor/EditorBlock.h"

namespace verrin {

QString EditorBlock::canonicalMarkdown(const QString& text)
{
    return canonicalMarkdownUncached(text);
}

}  // namespace verrin
