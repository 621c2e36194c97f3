#pragma once

// Command names and texts as the parser reads them: Unicode scalars. The name
// tables are hash maps looked up with views into the source, without copies.

#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace verrin::math {

using Name = std::u32string;
using NameView = std::u32string_view;

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(NameView name) const { return std::hash<NameView>{}(name); }
};

template <class Value> using NameMap = std::unordered_map<Name, Value, NameHash, std::equal_to<>>;
using NameSet = std::unordered_set<Name, NameHash, std::equal_to<>>;

// The entry for `name`, or null.
template <class Value> const Value* lookup(const NameMap<Value>& map, NameView name)
{
    const auto found = map.find(name);
    return found == map.end() ? nullptr : &found->second;
}

inline QString toQString(NameView text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

inline Name toName(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    return Name(scalars.begin(), scalars.end());
}

}  // namespace verrin::math
