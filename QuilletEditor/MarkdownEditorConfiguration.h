#pragma once

// What a host tells the rich editor to offer: formatting features, the
// closures for what the editor cannot do by itself (an absent closure hides
// its control and is never called), tint, appearance and the address that
// relative pictures are resolved against.

#include "QuilletEditor/MarkdownEditorTypes.h"

#include "base/URL.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <set>

namespace verrin {

// The formatting controls, in this order (also that of allCases()).
enum class MarkdownFeature {
    bold,
    italic,
    strikethrough,
    inlineCode,
    link,
    heading,
    bulletList,
    orderedList,
    blockquote,
    codeBlock,
    image,
    mention,
    superscript,
};

using MarkdownFeatures = std::set<MarkdownFeature>;

namespace MarkdownFeatureSets {
const std::vector<MarkdownFeature>& allCases();
// bold to codeBlock: the first ten.
const MarkdownFeatures& standard();
// standard with image, mention and superscript.
const MarkdownFeatures& all();
}  // namespace MarkdownFeatureSets

struct MarkdownEditorConfiguration {
    using Mention = MarkdownEditorTypes::Mention;
    using MentionSearch = MarkdownEditorTypes::MentionSearch;

    MarkdownEditorConfiguration();
    // All fifteen values, in this order (not that of the fields).
    MarkdownEditorConfiguration(std::optional<int> characterLimit, MarkdownFeatures enabledFeatures,
                                std::function<QFuture<QList<Mention>>(const QString&)> onMentionQuery,
                                std::function<void()> onImageButton, std::function<void()> onAudioButton,
                                std::optional<QColor> tintColor, bool showsSourceToggle, bool ownsScrolling,
                                std::optional<QString> accessibilityLabel,
                                std::function<QFuture<MentionSearch>(const QString&)> onMentionSearch,
                                std::function<QFuture<std::optional<bool>>(const Mention&, bool follow)> onMentionFollow,
                                std::optional<MarkdownEditorTypes::MentionNetwork> mentionNetwork,
                                std::optional<MarkdownEditorTypes::Appearance> appearance,
                                std::function<bool(const MarkdownEditorTypes::PastedMedia&)> onPasteMedia,
                                std::optional<URL> baseURL);

    std::optional<int> characterLimit;  // a counter is shown; nothing is blocked
    MarkdownFeatures enabledFeatures;
    std::function<QFuture<QList<Mention>>(const QString&)> onMentionQuery;  // simple mention search
    std::function<QFuture<MentionSearch>(const QString&)> onMentionSearch;  // full search; wins over onMentionQuery
    std::function<QFuture<std::optional<bool>>(const Mention&, bool follow)> onMentionFollow;
    std::optional<MarkdownEditorTypes::MentionNetwork> mentionNetwork;
    std::function<void()> onImageButton;
    // True: the host took the media and the text paste is skipped.
    std::function<bool(const MarkdownEditorTypes::PastedMedia&)> onPasteMedia;
    std::function<void()> onAudioButton;
    std::optional<QColor> tintColor;
    bool showsSourceToggle = true;
    bool ownsScrolling = true;
    std::optional<QString> accessibilityLabel;
    std::optional<MarkdownEditorTypes::Appearance> appearance;
    std::optional<URL> baseURL;
    // The host's own way to load a picture at an absolute address for a page
    // at `page`, in place of the editor's loader: the host's pictures, with
    // whatever sign-in its sites need. `loaded` runs once, on the GUI thread,
    // with the picture or none. Absent: the editor loads pictures itself.
    using PictureLoaded = std::function<void(std::optional<QImage>)>;
    std::function<void(const URL& address, const std::optional<URL>& page, PictureLoaded loaded)> loadPicture;

    // The answer to a mention search: onMentionSearch's, else onMentionQuery's
    // list without a lookup, else no results.
    QFuture<MentionSearch> searchMentions(const QString& query) const;
};

}  // namespace verrin
