#pragma once

// Small helpers of the SVG tests: documents from text, elements by id.

#include "svg/Element.h"
#include "svg/SVGImage.h"
#include "svg/XMLReader.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace verrin::svg::test {

inline Element tree(const QString& xml)
{
    return XMLReader::read(xml.toUtf8());
}

inline SVGImage picture(const QString& xml)
{
    return SVGImage::read(xml.toUtf8(), SVGImage::EmbeddedFonts::ignored);
}

// The element with `id` and its ancestors, root first; none when absent.
inline std::optional<std::pair<Element, std::vector<Element>>> find(const Element& root, const QString& id,
                                                                    std::vector<Element> ancestors = {})
{
    if (root.attributes().value(u"id") == id)
        return std::pair(root, ancestors);
    ancestors.push_back(root);
    for (const Element& child : root.children())
        if (auto found = find(child, id, ancestors))
            return found;
    return std::nullopt;
}

// Colours the drawing tests expect.
inline const QColor black(0, 0, 0);
inline const QColor red(255, 0, 0);
inline const QColor blue(0, 0, 255);

}  // namespace verrin::svg::test
