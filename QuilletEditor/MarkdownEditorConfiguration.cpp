/*
 * Builds the shared feature sets and the configuration a host hands to the editor, and answers its
 * mention searches. Both sets come from one ordered list and are made on first use. A search goes
 * to whichever closure is set, and its answer is a future.
 */
#include "QuilletEditor/MarkdownEditorConfiguration.h"

namespace verrin {

namespace MarkdownFeatureSets {

const std::vector<MarkdownFeature>& allCases()
{
    static const std::vector<MarkdownFeature> cases{
        MarkdownFeature::bold,       MarkdownFeature::italic,      MarkdownFeature::strikethrough,
        MarkdownFeature::inlineCode, MarkdownFeature::link,        MarkdownFeature::heading,
        MarkdownFeature::bulletList, MarkdownFeature::orderedList, MarkdownFeature::blockquote,
        MarkdownFeature::codeBlock,  MarkdownFeature::image,       MarkdownFeature::mention,
        MarkdownFeature::superscript,
    };
    return cases;
}

const MarkdownFeatures& standard()
{
    // Cuts by position, indexes 0 to 9. A feature put ahead of codeBlock in the list would push
    // codeBlock out of this set.
    static const MarkdownFeatures features(allCases().begin(), allCases().begin() + 10);
    return features;
}

const MarkdownFeatures& all()
{
    static const MarkdownFeatures features(allCases().begin(), allCases().end());
    return features;
}

}  // namespace MarkdownFeatureSets

// Closures and optionals start empty; showsSourceToggle and ownsScrolling keep the header's true.
MarkdownEditorConfiguration::MarkdownEditorConfiguration() : enabledFeatures(MarkdownFeatureSets::standard()) {}

// Inside each initialiser's parentheses the name means the parameter, not the field. loadPicture
// is not a parameter and stays empty until assigned.
MarkdownEditorConfiguration::MarkdownEditorConfiguration(
    std::optional<int> characterLimit, MarkdownFeatures enabledFeatures,
    std::function<QFuture<QList<Mention>>(const QString&)> onMentionQuery, std::function<void()> onImageButton,
    std::function<void()> onAudioButton, std::optional<QColor> tintColor, bool showsSourceToggle, bool ownsScrolling,
    std::optional<QString> accessibilityLabel, std::function<QFuture<MentionSearch>(const QString&)> onMentionSearch,
    std::function<QFuture<std::optional<bool>>(const Mention&, bool)> onMentionFollow,
    std::optional<MarkdownEditorTypes::MentionNetwork> mentionNetwork,
    std::optional<MarkdownEditorTypes::Appearance> appearance,
    std::function<bool(const MarkdownEditorTypes::PastedMedia&)> onPasteMedia, std::optional<URL> baseURL)
    : characterLimit(characterLimit)
    , enabledFeatures(std::move(enabledFeatures))
    , onMentionQuery(std::move(onMentionQuery))
    , onMentionSearch(std::move(onMentionSearch))
    , onMentionFollow(std::move(onMentionFollow))
    , mentionNetwork(std::move(mentionNetwork))
    , onImageButton(std::move(onImageButton))
    , onPasteMedia(std::move(onPasteMedia))
    , onAudioButton(std::move(onAudioButton))
    , tintColor(tintColor)
    , showsSourceToggle(showsSourceToggle)
    , ownsScrolling(ownsScrolling)
    , accessibilityLabel(std::move(accessibilityLabel))
    , appearance(std::move(appearance))
    , baseURL(std::move(baseURL))
{
}

QFuture<MarkdownEditorConfiguration::MentionSearch> MarkdownEditorConfiguration::searchMentions(const QString& query) const
{
    if (onMentionSearch)
        return onMentionSearch(query);
    // With no context object given, the continuation runs in the thread that finishes the query,
    // or at once if it has already finished. A cancelled query cancels the returned future too.
    if (onMentionQuery)
        return onMentionQuery(query).then([](const QList<Mention>& results) { return MentionSearch{results, {}}; });
    // Already finished, so a caller can chain to it as to a real search.
    return QtFuture::makeReadyFuture(MentionSearch{});
}

}  // namespace verrin
