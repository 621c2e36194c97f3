/*
 * Assembles CFF test fonts from raw bytes. `Charstring` appends encoded numbers and operators,
 * `cffIndex` packs byte strings behind an offset array, and `cffTable` joins the parts after
 * working out where each will land.
 */
#include "tests/fonts/CffBuilder.h"

#include "tests/fonts/FontBuilder.h"

namespace verrin::test {

// One byte covers -107 to 107, so 100 becomes 239. Other values take three bytes and must fit in
// 16 bits: -200 becomes 28, 0xFF, 0x38.
Charstring& Charstring::num(int value)
{
    if (value >= -107 && value <= 107)
        m_bytes.u8(value + 139);
    else
        m_bytes.u8(28).u16(value);
    return *this;
}

Charstring& Charstring::nums(std::initializer_list<int> values)
{
    for (const int value : values)
        num(value);
    return *this;
}

Charstring& Charstring::op(int code)
{
    m_bytes.u8(code);
    return *this;
}

Charstring& Charstring::op(int escape, int code)
{
    m_bytes.u8(escape).u8(code);
    return *this;
}

Charstring& Charstring::raw(std::initializer_list<int> bytes)
{
    m_bytes.bytes(bytes);
    return *this;
}

QByteArray dictInt(int value)
{
    return Bytes().u8(29).u32(std::uint32_t(value));
}

// Offsets count from 1 and there is one more than there are entries: "ab", "" and "cde" give 1, 3,
// 3, 6. An empty INDEX is just its two-byte count.
QByteArray cffIndex(const std::vector<QByteArray>& entries)
{
    Bytes index;
    index.u16(int(entries.size()));
    if (entries.empty())
        return index;
    index.u8(4);
    std::uint32_t offset = 1;
    index.u32(offset);
    for (const QByteArray& entry : entries)
        index.u32(offset += std::uint32_t(entry.size()));
    for (const QByteArray& entry : entries)
        index.raw(entry);
    return index;
}

QByteArray cffTable(const CffSpec& spec)
{
    const QByteArray header = Bytes().bytes({1, 0, 4, 4});
    const QByteArray names = cffIndex({"F"});
    const bool hasPrivate = !spec.localSubrs.empty();
    // The Top DICT's size does not depend on the offsets it holds.
    const int topSize = int(spec.topExtra.size()) + 6 + (hasPrivate ? 11 : 0);
    // Count, offset size, and two four-byte offsets for the single entry.
    const int topIndexSize = 2 + 1 + 8 + topSize;
    const QByteArray strings = cffIndex({});
    const QByteArray globals = cffIndex(spec.globalSubrs);
    const int charStringsAt = int(header.size() + names.size()) + topIndexSize + int(strings.size() + globals.size());
    const QByteArray charStrings = cffIndex(spec.charstrings);
    const int privateAt = charStringsAt + int(charStrings.size());
    // The Subrs offset counts from the start of this DICT, whose own length is 5 + 1 = 6.
    const QByteArray privateDict = QByteArray(dictInt(6)).append(char(19));  // Subrs right after it

    QByteArray top = spec.topExtra;
    top.append(dictInt(charStringsAt)).append(char(17));
    if (hasPrivate)
        top.append(dictInt(int(privateDict.size()))).append(dictInt(privateAt)).append(char(18));
    QByteArray table = header + names + cffIndex({top}) + strings + globals + charStrings;
    if (hasPrivate)
        table += privateDict + cffIndex(spec.localSubrs);
    return table;
}

}  // namespace verrin::test
