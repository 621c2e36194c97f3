#pragma once

// The CSS of an SVG picture: the style rules of its "style" elements in
// matching order, the @keyframes sets of its CSS animations and its
// @font-face faces. Parsing never fails: what it cannot use it skips.

#include "svg/Budget.h"
#include "svg/Element.h"
#include "svg/Selector.h"

#include "fonts/FontFace.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace verrin::svg {

// One declaration: the name lower-cased unless it is a custom property
// ("--" first), the value trimmed and without "!important".
struct Declaration {
    QString name;
    QString value;
    bool operator==(const Declaration& other) const = default;
};
using Declarations = std::vector<Declaration>;

struct DeclarationBlock {
    Declarations normal;
    Declarations important;  // written with "!important"
    bool operator==(const DeclarationBlock& other) const = default;
};

// The declarations of a block or a "style" attribute, each list in text order.
DeclarationBlock parseDeclarations(QStringView text);

class StyleSheet {
public:
    // Rules kept per picture.
    static constexpr int maxRules = 2000;
    // @keyframes names kept per picture.
    static constexpr int maxKeyframeNames = 200;
    // @font-face faces kept per picture.
    static constexpr int maxFontFaces = 32;
    // Keyframes read from one @keyframes block (one block with several
    // selectors may pass it).
    static constexpr int maxKeyframesPerBlock = 100;
    // A style rule with a longer prelude (UTF-8 bytes) has no selectors.
    static constexpr qsizetype maxPreludeBytes = 65536;
    // @media blocks nest at most this deep; deeper ones are ignored, since
    // reading a block recurses per level.
    static constexpr int maxMediaDepth = 4;
    // Declarations stored per picture: every element's cascade walks the
    // declarations of its matching rules, so their number bounds its work.
    static constexpr qsizetype maxDeclarations = 100'000;

    enum class Scheme { light, dark };

    struct Rule {
        Selector selector;
        // Shared by the rules of one selector list.
        std::shared_ptr<const DeclarationBlock> block;
        int order = 0;  // position among all rules of the picture
        std::optional<Scheme> scheme;  // the one colour scheme an @media block limits it to
        int specificity = 0;
    };

    struct Keyframe {
        double offset = 0;  // 0 to 1
        // Normal declarations, then important ones; shared by the offsets of
        // one selector list.
        std::shared_ptr<const Declarations> declarations;
    };

    // The sheet of one "style" element's text.
    static StyleSheet parse(QStringView css);

    // Adds the sheet of a later "style" element, within the picture's caps.
    void append(const StyleSheet& other);

    // The declaration blocks of the rules that match `element`, least
    // specific first; the rules limited to another colour scheme are skipped.
    // Only rules whose last compound can match the element's id, classes or
    // name are tried, so a sheet of many class rules costs each element the
    // rules of its own classes.
    std::vector<const DeclarationBlock*> matchingBlocks(const Element& element, std::span<const Element> ancestors,
                                                        Budget& budget) const;

    const std::vector<Rule>& rules() const { return m_rules; }
    const std::map<QString, std::vector<Keyframe>>& keyframes() const { return m_keyframes; }
    const std::vector<verrin::FontFace>& fontFaces() const { return m_fontFaces; }
    Scheme scheme() const { return m_scheme; }
    void setScheme(Scheme scheme) { m_scheme = scheme; }
    // True when a rule is limited to a colour scheme.
    bool usesColorScheme() const;

private:
    class Reader;

    // Sorts the rules into matching order and indexes them by what their last
    // compound requires.
    void sortAndIndex();

    std::vector<Rule> m_rules;
    std::map<QString, std::vector<Keyframe>> m_keyframes;
    std::vector<verrin::FontFace> m_fontFaces;
    Scheme m_scheme = Scheme::light;
    qsizetype m_declarationCount = 0;
    // Positions in `m_rules`, by the id, first class or name their last
    // compound requires; rules that require none of them.
    QHash<QString, std::vector<int>> m_byID;
    QHash<QString, std::vector<int>> m_byClass;
    QHash<QString, std::vector<int>> m_byName;
    std::vector<int> m_unindexed;
};

}  // namespace verrin::svg
