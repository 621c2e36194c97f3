// CSS from a picture's "style" element and "style" attributes: parsing the
// sheet, merging it, matching its selectors and applying its declarations
// must never crash and must keep the sheet within its caps.

#include "svg/Element.h"
#include "svg/Style.h"
#include "svg/StyleSheet.h"

#include "base/UnicodeText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin::svg;

namespace {

// A small tree to match against, with classes, ids and attributes the
// fuzzer's selectors can find.
Element element(const QString& name, std::vector<Attributes::Entry> attributes, std::vector<Element> children, int& serial,
                int index)
{
    Element::Data data;
    data.name = name;
    data.attributes = Attributes(std::move(attributes));
    data.serial = serial++;
    data.index = index;
    // Each child gets a content entry with empty text and its own index. This has to run before
    // the move below, which takes the children away.
    for (size_t i = 0; i < children.size(); ++i)
        data.content.push_back({QString(), int(i)});
    data.children = std::move(children);
    return Element(std::move(data));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString css = verrin::decodeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    StyleSheet sheet = StyleSheet::parse(css);
    // Appending the same rules again lets a sheet that fits the caps alone go past them unless
    // append keeps to them as well. The merged rules must also still be sorted by specificity.
    sheet.append(StyleSheet::parse(css));
    if (sheet.rules().size() > size_t(StyleSheet::maxRules) || sheet.keyframes().size() > size_t(StyleSheet::maxKeyframeNames)
        || sheet.fontFaces().size() > size_t(StyleSheet::maxFontFaces))
        std::abort();
    for (size_t i = 1; i < sheet.rules().size(); ++i)
        if (sheet.rules()[i].specificity < sheet.rules()[i - 1].specificity)
            std::abort();

    // Children are built before their parents, so the counter gives rect 2, circle 3 and group 4.
    // The number 1 is left for the root, which is built last, after the reset below.
    int serial = 2;
    // The input serves a second time as the style attribute, cut to its first 4096 characters.
    const Element rect = element(QStringLiteral("rect"), {{QStringLiteral("class"), QStringLiteral("a b")},
                                                          {QStringLiteral("id"), QStringLiteral("r")},
                                                          {QStringLiteral("style"), css.left(4096)}},
                                 {}, serial, 0);
    const Element circle = element(QStringLiteral("circle"), {{QStringLiteral("lang"), QStringLiteral("en")}}, {}, serial, 1);
    // The fill takes the value of --a where the sheet sets it for the group or the root, and red
    // otherwise.
    const Element group = element(QStringLiteral("g"), {{QStringLiteral("fill"), QStringLiteral("var(--a, red)")}},
                                  {rect, circle}, serial, 0);
    serial = 1;
    const Element root = element(QStringLiteral("svg"), {}, {group}, serial, 0);
    Budget budget(2'000'000);
    // Styles are worked out from the root down, since each cascade takes the parent's finished
    // style. The ancestor lists run from the outermost element to the nearest.
    const Style rootStyle = Style::cascade(root, Style(), sheet, {}, budget);
    const std::vector<Element> toGroup{root};
    const Style groupStyle = Style::cascade(root.children()[0], rootStyle, sheet, toGroup, budget);
    const std::vector<Element> toChildren{root, root.children()[0]};
    for (const Element& child : root.children()[0].children())
        Style::cascade(child, groupStyle, sheet, toChildren, budget);
    return 0;
}
