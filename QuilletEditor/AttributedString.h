#pragma once

// UTF-16 text with attribute runs: the editor's attributed text, both the
// value that parsing Markdown gives and the text storage of a text block.
// Runs are kept maximal: two neighbouring runs never have equal attributes.
// Positions and lengths are UTF-16 offsets.

#include "QuilletEditor/TextAttributes.h"

#include <QString>

#include <optional>
#include <vector>

namespace verrin {

struct CharacterRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const CharacterRange&) const = default;
};

class AttributedString {
public:
    struct Run {
        CharacterRange range;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString& text, const TextAttributes& attributes = {});

    const QString& string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // In text order, covering the whole text.
    const std::vector<Run>& runs() const { return m_runs; }
    // The index in runs() of the run that holds `index`.
    std::size_t runIndexAt(qsizetype index) const;
    // Calls `visit(attributes, range)` for each run inside `range`, cut to it.
    template <class Visit> void forEachRun(CharacterRange range, Visit&& visit) const
    {
        if (range.length <= 0)
            return;
        for (std::size_t i = runIndexAt(range.location); i < m_runs.size(); ++i) {
            const Run& run = m_runs[i];
            if (run.range.location >= range.end())
                break;
            const qsizetype start = std::max(run.range.location, range.location);
            const qsizetype end = std::min(run.range.end(), range.end());
            visit(run.attributes, CharacterRange{start, end - start});
        }
    }

    // The attributes at `index` (which must be inside the text), and the run
    // that holds them.
    const TextAttributes& attributesAt(qsizetype index, CharacterRange* effectiveRange = nullptr) const;
    // The value of one key at `index`, and the longest range around it over
    // which that key has the same value (absent counts as a value).
    QVariant attribute(const AttributeKey& key, qsizetype index, CharacterRange* longestRange = nullptr) const;

    void append(QStringView text, const TextAttributes& attributes);
    void append(const AttributedString& other);

    // New characters take the attributes of the first replaced character,
    // else those of the character before, else those of the character after.
    void replaceCharacters(CharacterRange range, const QString& text);
    void replaceCharacters(CharacterRange range, const AttributedString& text);
    void deleteCharacters(CharacterRange range);

    void setAttributes(const TextAttributes& attributes, CharacterRange range);
    void addAttribute(const AttributeKey& key, const QVariant& value, CharacterRange range);
    void addAttributes(const TextAttributes& attributes, CharacterRange range);
    void removeAttribute(const AttributeKey& key, CharacterRange range);

    AttributedString substring(CharacterRange range) const;

    // Calls `visit(value, range)` for each longest range inside `range` over
    // which `key` has one value, absent included, in text order.
    template <class Visit> void enumerateAttribute(const AttributeKey& key, CharacterRange range, Visit&& visit) const
    {
        // Runs outside the range are never looked at: a line's ranges cost
        // what the line holds, not what its neighbours do.
        std::optional<QVariant> value;
        CharacterRange pending;
        forEachRun(range, [&](const TextAttributes& attributes, CharacterRange run) {
            QVariant current = attributes.value(key);
            if (value && *value == current) {
                pending.length += run.length;
                return;
            }
            if (value)
                visit(*value, pending);
            value = std::move(current);
            pending = run;
        });
        if (value)
            visit(*value, pending);
    }

    bool operator==(const AttributedString& other) const;

private:
    void appendRun(QStringView text, const TextAttributes& attributes);
    // Makes a run start at `position` and returns its index (runs.size() at the end).
    std::size_t splitAt(qsizetype position);
    // Joins equal neighbours around and inside the changed runs [first, last).
    void coalesce(std::size_t first, std::size_t last);
    template <class Change> void changeAttributes(CharacterRange range, Change&& change);
    CharacterRange clamped(CharacterRange range) const;

    QString m_text;
    std::vector<Run> m_runs;
};

}  // namespace verrin
