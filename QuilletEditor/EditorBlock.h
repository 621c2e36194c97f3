#pragma once

// One block of the editor's column: a text block (edited as rich text) or a
// media block (a line that holds only a picture or a video), and the page's
// Markdown cut into blocks and joined again through the canonical form.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace verrin {

class EditorBlock {
public:
    struct Text {
        QString markdown;
        bool operator==(const Text&) const = default;
    };
    // A picture at `url`; with `video`, a video: `video` the video file and
    // `url` its poster, or both the video itself for a video written as a
    // plain picture line. Addresses as written in the Markdown (each one a
    // valid address); `alt` as written, backslash escapes included.
    struct Image {
        QString url;
        QString alt;
        std::optional<QString> video;
        bool operator==(const Image&) const = default;
    };

    static EditorBlock text(QString markdown);
    static EditorBlock image(QString url, QString alt, std::optional<QString> video = std::nullopt);

    const QUuid& id() const { return m_id; }
    // The same block, its identity kept, with other content.
    EditorBlock withContent(std::variant<Text, Image> content) const;
    const std::variant<Text, Image>& content() const { return m_content; }
    const Text* asText() const { return std::get_if<Text>(&m_content); }
    const Image* asImage() const { return std::get_if<Image>(&m_content); }

    // Same case, equal fields and the same identity.
    bool operator==(const EditorBlock&) const = default;

    // Never empty: an empty page is one empty text block.
    static std::vector<EditorBlock> splitBlocks(const QString& markdown);
    static QString joinBlocks(const std::vector<EditorBlock>& blocks);

    // The editor's normal form of Markdown: parsed (with its raw blocks kept)
    // and written again, lines that hold only a linked picture set aside so
    // that they come through untouched. No final line feed, one blank line
    // between top-level blocks. Pure and safe on any thread; long texts are
    // worked on in independent pieces whose forms are kept in a shared cache.
    static QString canonicalMarkdown(const QString& text);
    // The same, of the whole text at once and without the cache.
    static QString canonicalMarkdownUncached(const QString& text);

    // A description typed by the user as the escaped text a media block holds.
    static QString cleanAltText(const QString& text);
    // The media block that a chunk of Markdown is, if it is one.
    static std::optional<EditorBlock> mediaBlock(const QString& chunk);
    // The Markdown of one block; none for a blank text block.
    static std::optional<QString> blockMarkdown(const EditorBlock& block);
    static QString restoreVideoLines(QString text, const QStringList& setAside);

    // At most this many characters of a typed description are kept.
    static constexpr qsizetype maxAltCharacters = 500;

private:
    EditorBlock(std::variant<Text, Image> content) : m_id(QUuid::createUuid()), m_content(std::move(content)) {}

    QUuid m_id;
    std::variant<Text, Image> m_content;
};

}  // namespace verrin
