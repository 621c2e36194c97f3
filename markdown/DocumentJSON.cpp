#include "markdown/DocumentJSON.h"

#include <QJsonArray>

namespace verrin {

namespace {

class JSONWriter {
public:
    QJsonArray blocks(const Blocks& sequence)
    {
        QJsonArray array;
        for (const Block& block : sequence)
            array.append(nested([&] { return this->block(block); }));
        return array;
    }

    QJsonArray inlines(const Inlines& sequence)
    {
        QJsonArray array;
        for (const Inline& node : sequence)
            array.append(nested([&] { return this->node(node); }));
        return array;
    }

private:
    int m_depth = 0;

    template <class Make> QJsonObject nested(Make make)
    {
        if (m_depth >= maxJSONDepth)
            return {{QStringLiteral("type"), QStringLiteral("truncated")}};
        ++m_depth;
        QJsonObject object = make();
        --m_depth;
        return object;
    }

    static void setOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
    {
        if (value)
            object.insert(key, *value);
    }

    QJsonObject node(const Inline& node)
    {
        static const char* const names[] = {"text",   "softBreak",     "lineBreak", "code",  "emphasis",
                                            "strong", "strikethrough", "link",      "image", "math"};
        QJsonObject object{{QStringLiteral("type"), QString::fromLatin1(names[int(node.kind())])}};
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Inline::Text>) {
                    object.insert(QStringLiteral("text"), x.text);
                } else if constexpr (std::is_same_v<T, Inline::Code>) {
                    object.insert(QStringLiteral("code"), x.code);
                } else if constexpr (std::is_same_v<T, Inline::Emphasis> || std::is_same_v<T, Inline::Strong>
                                     || std::is_same_v<T, Inline::Strikethrough>) {
                    object.insert(QStringLiteral("children"), inlines(x.children));
                } else if constexpr (std::is_same_v<T, Inline::Link>) {
                    object.insert(QStringLiteral("destination"), x.destination);
                    setOptional(object, QStringLiteral("title"), x.title);
                    object.insert(QStringLiteral("children"), inlines(x.children));
                } else if constexpr (std::is_same_v<T, Inline::Image>) {
                    object.insert(QStringLiteral("source"), x.source);
                    setOptional(object, QStringLiteral("title"), x.title);
                    object.insert(QStringLiteral("alt"), x.alt);
                } else if constexpr (std::is_same_v<T, Inline::Math>) {
                    object.insert(QStringLiteral("tex"), x.tex);
                    object.insert(QStringLiteral("display"), x.display);
                }
            },
            node.value());
        return object;
    }

    QJsonObject block(const Block& block)
    {
        static const char* const names[] = {"heading",       "paragraph", "blockQuote", "list",
                                            "codeBlock", "thematicBreak", "table"};
        QJsonObject object{{QStringLiteral("type"), QString::fromLatin1(names[int(block.kind())])}};
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Block::Heading>) {
                    object.insert(QStringLiteral("level"), x.level);
                    object.insert(QStringLiteral("inlines"), inlines(x.inlines));
                } else if constexpr (std::is_same_v<T, Block::Paragraph>) {
                    object.insert(QStringLiteral("inlines"), inlines(x.inlines));
                } else if constexpr (std::is_same_v<T, Block::BlockQuote>) {
                    object.insert(QStringLiteral("blocks"), blocks(x.blocks));
                } else if constexpr (std::is_same_v<T, Block::List>) {
                    object.insert(QStringLiteral("kind"), listKind(x.kind));
                    object.insert(QStringLiteral("tight"), x.tight);
                    QJsonArray items;
                    for (const ListItem& item : x.items) {
                        QJsonObject entry{{QStringLiteral("blocks"), blocks(item.blocks)}};
                        if (item.checked)
                            entry.insert(QStringLiteral("checked"), *item.checked);
                        items.append(entry);
                    }
                    object.insert(QStringLiteral("items"), items);
                } else if constexpr (std::is_same_v<T, Block::CodeBlock>) {
                    setOptional(object, QStringLiteral("language"), x.language);
                    object.insert(QStringLiteral("code"), x.code);
                } else if constexpr (std::is_same_v<T, Table>) {
                    table(object, x);
                }
            },
            block.value());
        return object;
    }

    static QJsonObject listKind(const ListKind& kind)
    {
        if (const auto* ordered = std::get_if<ListKind::Ordered>(&kind.value))
            return {{QStringLiteral("type"), QStringLiteral("ordered")},
                    {QStringLiteral("start"), ordered->start},
                    {QStringLiteral("delimiter"), QString(ordered->delimiter)}};
        return {{QStringLiteral("type"), QStringLiteral("bullet")}};
    }

    QJsonArray row(const Table::Row& cells)
    {
        QJsonArray array;
        for (const Table::Cell& cell : cells)
            array.append(inlines(cell));
        return array;
    }

    void table(QJsonObject& object, const Table& table)
    {
        static const char* const names[] = {"natural", "left", "center", "right"};
        QJsonArray alignments;
        for (Table::Alignment alignment : table.alignments)
            alignments.append(QString::fromLatin1(names[int(alignment)]));
        QJsonArray rows;
        for (const Table::Row& cells : table.rows)
            rows.append(row(cells));
        object.insert(QStringLiteral("alignments"), alignments);
        object.insert(QStringLiteral("header"), row(table.header));
        object.insert(QStringLiteral("rows"), rows);
    }
};

}  // namespace

QJsonObject documentJSON(const MarkdownDocument& document)
{
    QJsonObject frontMatter;
    for (auto it = document.frontMatter.begin(); it != document.frontMatter.end(); ++it)
        frontMatter.insert(it.key(), it.value());
    return {{QStringLiteral("frontMatter"), frontMatter},
            {QStringLiteral("blocks"), JSONWriter().blocks(document.blocks)}};
}

}  // namespace verrin
