/*
 * Builds a picture's set of SMIL and CSS animations and resolves when the SMIL ones begin and end.
 * Collecting walks the tree for animation elements, resolves their times once the walk is over,
 * then matches style rules for CSS animations, and last marks the branches that lead to animated
 * elements. The collector writes into the set and remembers the targets for that marking. Limits
 * on counts, value bytes, matching work and reference depth cut the work short, and the set notes
 * the name of a limit that was met.
 */
#include "svg/AnimationSet.h"

#include "svg/SpacesAndTabs.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The id a local reference ("#id", spaces and tabs around it) names, percent
// decoded when its escapes are all valid; none for other references.
std::optional<QString> referencedID(const std::optional<QString>& href)
{
    if (!href)
        return std::nullopt;
    const QStringView text = spacesAndTabsTrimmed(*href);
    if (text.size() < 2 || text.front() != u'#')
        return std::nullopt;
    const QStringView id = text.sliced(1);
    // One malformed escape leaves the whole id as written: a%20b names "a b", but a%20b%zz stays
    // unchanged.
    for (qsizetype i = 0; i < id.size(); ++i)
        if (id[i] == u'%' && !(i + 2 < id.size() && isHexDigit(id[i + 1]) && isHexDigit(id[i + 2])))
            return id.toString();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(id.toUtf8()));
}

// The animation element as the animation reads it: with the path data of the
// element its first mpath child names, when there is one.
Element withMotionPath(const Element& element, const QHash<QString, Element>& elements)
{
    // Only the first mpath counts. When it leads to no path data, the element is returned as it
    // was and later ones are not tried.
    const auto mpath = std::find_if(element.children().begin(), element.children().end(),
                                    [](const Element& child) { return child.name() == u"mpath"; });
    if (mpath == element.children().end())
        return element;
    const std::optional<QString> id = referencedID(mpath->attribute(u"href"));
    const auto found = id ? elements.constFind(*id) : elements.constEnd();
    if (found == elements.constEnd())
        return element;
    const std::optional<QString> d = found->attribute(u"d");
    if (!d)
        return element;
    // The edit is made on a copy, so the picture's own element keeps its attributes. The
    // referenced data replaces a path attribute written on the animation.
    Element::Data data = element.data();
    data.attributes.set(QStringLiteral("path"), *d);
    return Element(std::move(data));
}

bool isAnimationName(const QString& name)
{
    return name.startsWith(u"animate") || name == u"set";
}

// Holds references to the set, the id map and the sheet, which must outlive it. Both smil and css
// add to `animated`, so markBranches has to run after them.
struct AnimationCollector {
    AnimationCollector(AnimationSet& into, const QHash<QString, Element>& byID, const StyleSheet& rules)
        : set(into), elements(byID), sheet(rules)
    {
    }

    AnimationSet& set;
    const QHash<QString, Element>& elements;
    const StyleSheet& sheet;
    QSet<int> animated;
    qint64 valueBytes = 0;
    Budget cssBudget{AnimationSet::cssBudget};

    // Animations are stored in document order, and that position later decides between two that
    // begin at the same time.
    void smil(const Element& element, const Element& parent)
    {
        if (isAnimationName(element.name()))
            take(element, parent);
        for (const Element& child : element.children())
            smil(child, element);
    }

    void take(const Element& element, const Element& parent)
    {
        if (set.animations.size() >= size_t(AnimationSet::maxAnimations)) {
            noteBound(QStringLiteral("animations"));
            return;
        }
        // The parent is the target unless href names a known element; an href that finds nothing
        // leaves the parent in place.
        int target = parent.serial();
        if (const std::optional<QString> id = referencedID(element.attribute(u"href")))
            if (const auto found = elements.constFind(*id); found != elements.constEnd())
                target = found->serial();
        // The total is tested before this animation's values are added, so the last one taken can
        // carry it past the limit.
        if (valueBytes >= AnimationSet::maxValueBytes) {
            noteBound(QStringLiteral("animation value bytes"));
            return;
        }
        std::optional<Animation> animation = Animation::make(withMotionPath(element, elements), target);
        if (!animation)
            return;
        if (animation->listsCut)
            noteBound(QStringLiteral("animation list entries"));
        for (const QString& value : animation->values)
            valueBytes += value.toUtf8().size();
        // The size before push_back is the index this animation is about to get. On a duplicate id
        // the first usable animation keeps the name.
        if (const std::optional<QString> id = element.attribute(u"id"); id && !set.byID.contains(*id))
            set.byID.insert(*id, int(set.animations.size()));
        set.animations.push_back(std::move(*animation));
        animated.insert(target);
    }

    // False once the picture holds as many CSS animations as it may.
    bool css(const Element& element, std::vector<Element>& ancestors)
    {
        // A false return ends the whole walk and leaves `ancestors` unpopped, so the list must not
        // be used afterwards. The count is tested once per element, so one element's animations
        // can go past it.
        if (set.css.size() >= size_t(AnimationSet::maxCSSAnimations)) {
            noteBound(QStringLiteral("CSS animations"));
            return false;
        }
        Declarations declarations;
        const auto keep = [&](const Declarations& list) {
            for (const Declaration& declaration : list)
                if (declaration.name.startsWith(u"animation"))
                    declarations.push_back(declaration);
        };
        const std::vector<const DeclarationBlock*> blocks = sheet.matchingBlocks(element, ancestors, cssBudget);
        for (const DeclarationBlock* block : blocks)
            keep(block->normal);
        for (const DeclarationBlock* block : blocks)
            keep(block->important);
        if (const std::optional<QString> style = element.attribute(u"style")) {
            const DeclarationBlock inline_ = parseDeclarations(*style);
            keep(inline_.normal);
            keep(inline_.important);
        }
        if (!declarations.empty()) {
            std::vector<CSSAnimation> made = CSSAnimation::animations(declarations, element.serial(), sheet.keyframes());
            if (!made.empty()) {
                set.css.insert(set.css.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
                animated.insert(element.serial());
            }
        }
        // The element joins the list only after its own rules were matched, so that it is not
        // taken for its own ancestor. The pop restores the list for the next sibling.
        ancestors.push_back(element);
        for (const Element& child : element.children())
            if (!css(child, ancestors))
                return false;
        ancestors.pop_back();
        return true;
    }

    // True when the element or one of its descendants is animated.
    bool markBranches(const Element& element)
    {
        bool onBranch = animated.contains(element.serial());
        // The call stands left of || so that it runs for each child; the other way round, marking
        // would stop after the first animated one.
        for (const Element& child : element.children())
            onBranch = markBranches(child) || onBranch;
        if (onBranch)
            set.branches.insert(element.serial());
        return onBranch;
    }

    void noteBound(const QString& name) { set.noteBound(name); }
};

}  // namespace

AnimationSet AnimationSet::collect(const Element& root, const QHash<QString, Element>& elements, const StyleSheet& sheet)
{
    AnimationSet set;
    AnimationCollector collector(set, elements, sheet);
    for (const Element& child : root.children())
        collector.smil(child, root);
    // Times wait until the tree walk is over, because a timing may refer to an animation further
    // on in the picture.
    std::vector<bool> done(set.animations.size());
    std::vector<bool> visiting(set.animations.size());
    for (size_t i = 0; i < set.animations.size(); ++i)
        set.resolveTimes(int(i), 0, done, visiting);
    if (!sheet.keyframes().empty()) {
        std::vector<Element> ancestors;
        collector.css(root, ancestors);
        if (collector.cssBudget.over())
            collector.noteBound(QStringLiteral("CSS matching work"));
    }
    if (!collector.animated.isEmpty())
        collector.markBranches(root);
    return set;
}

std::optional<double> AnimationSet::duration() const
{
    double last = 0;
    for (const CSSAnimation& animation : css) {
        // An infinite iteration count makes the end infinite, or NaN when the duration is zero;
        // the finite test catches both.
        const double end = animation.delay + animation.iterations * animation.duration;
        if (!std::isfinite(end))
            return std::nullopt;
        last = std::max(last, end);
    }
    for (const Animation& animation : animations) {
        if (animation.beginTimes.empty())
            continue;
        const double first = animation.beginTimes.front();
        // The end is the last begin plus the active duration of the first interval: begins 1 and 5
        // with 2 s active give 7. Without a simple duration the last begin alone counts.
        double candidate = animation.beginTimes.back();
        if (animation.duration) {
            const double active = animation.activeDuration(first);
            if (!std::isfinite(first + active))
                return std::nullopt;
            candidate += active;
        }
        last = std::max(last, candidate);
    }
    return last;
}

void AnimationSet::resolveTimes(int index, int depth, std::vector<bool>& done, std::vector<bool>& visiting)
{
    const size_t i = size_t(index);
    // The `visiting` flag breaks reference loops: a timing that leads back to an animation still
    // being resolved gives no time.
    if (done[i] || visiting[i] || depth > Animation::maxSyncDepth)
        return;
    visiting[i] = true;
    const auto resolveList = [&](const std::vector<Animation::Timing>& timings) {
        std::vector<double> times;
        for (const Animation::Timing& timing : timings)
            if (const std::optional<double> time = resolvedTime(timing, depth, done, visiting))
                times.push_back(*time);
        std::sort(times.begin(), times.end());
        return times;
    };
    std::vector<double> begins = resolveList(animations[i].begins);
    animations[i].beginTimes = std::move(begins);
    std::vector<double> ends = resolveList(animations[i].ends);
    animations[i].endTimes = std::move(ends);
    visiting[i] = false;
    done[i] = true;
}

std::optional<double> AnimationSet::resolvedTime(const Animation::Timing& timing, int depth, std::vector<bool>& done,
                                                 std::vector<bool>& visiting)
{
    if (timing.base == Animation::Timing::Base::document)
        return timing.offset;
    const auto found = byID.constFind(timing.id);
    if (found == byID.constEnd())
        return std::nullopt;
    const size_t j = size_t(*found);
    if (!done[j] && !visiting[j] && depth + 1 <= Animation::maxSyncDepth)
        resolveTimes(int(j), depth + 1, done, visiting);
    // Being neither done nor in progress at this point means that the depth limit prevented the
    // call above.
    if (!done[j] && !visiting[j])
        noteBound(QStringLiteral("sync reference depth"));
    if (!done[j] || animations[j].beginTimes.empty())
        return std::nullopt;
    // A reference uses the first interval only: begin 2, active duration 3 and offset 1 give 6 for
    // an end reference, and 3 for a begin reference.
    const double begin = animations[j].beginTimes.front();
    double time = begin + timing.offset;
    if (timing.base == Animation::Timing::Base::end)
        time += animations[j].activeDuration(begin);
    // The end of an animation that runs forever is infinite, so a timing tied to it is dropped.
    if (!std::isfinite(time))
        return std::nullopt;
    return time;
}

void AnimationSet::noteBound(const QString& name)
{
    if (!boundsReached.contains(name))
        boundsReached.append(name);
}

}  // namespace verrin::svg
