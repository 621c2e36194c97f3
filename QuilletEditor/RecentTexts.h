#pragma once

// The values computed for a few recent texts, each found again by the text
// it was computed for, and the part that two texts share at their start and
// at their end: typing changes a text in one place, and what was computed
// for the text before the keystroke serves for most of the one after it.
// Safe for concurrent use; kept values are immutable.

#include <QStringView>

#include <memory>
#include <mutex>
#include <vector>

namespace verrin {

// The characters that two texts share at their start, and at their end after
// those (the two never overlap in either text).
struct TextAgreement {
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    static TextAgreement of(QStringView a, QStringView b);
};

// `Value::text()` is the text that a value was computed for.
template <class Value> class RecentTexts {
public:
    explicit RecentTexts(std::size_t capacity) : m_capacity(capacity) {}

    // The kept value whose text shares most with `text`; null when none is kept.
    std::shared_ptr<const Value> closestTo(QStringView text)
    {
        std::vector<std::shared_ptr<const Value>> candidates;
        {
            const std::lock_guard lock(m_mutex);
            candidates = m_values;
        }
        std::shared_ptr<const Value> best;
        qsizetype bestShared = -1;
        for (std::shared_ptr<const Value>& candidate : candidates) {
            const TextAgreement shared = TextAgreement::of(candidate->text(), text);
            if (shared.prefix + shared.suffix > bestShared) {
                bestShared = shared.prefix + shared.suffix;
                best = std::move(candidate);
            }
        }
        return best;
    }

    // Keeps the value first, dropping the least recent one past the capacity.
    void remember(std::shared_ptr<const Value> value)
    {
        const std::lock_guard lock(m_mutex);
        m_values.insert(m_values.begin(), std::move(value));
        if (m_values.size() > m_capacity)
            m_values.pop_back();
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<const Value>> m_values;
    std::size_t m_capacity;
};

}  // namespace verrin
