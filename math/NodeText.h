#pragma once

// The stable text form of a node tree, for the verrin-math tool and tests
// (described in docs/math-tree.md): "(case field ...)" per node, "[...]" per
// list, optional fields as "name=value" and left out when absent.

#include "math/Node.h"

#include <QString>

namespace verrin::math {

QString nodeText(const Node& node);
QString nodeListText(const NodeList& list);

}  // namespace verrin::math
