#pragma once

// CFF tables and Type 2 charstrings built byte by byte.

#include "tests/fonts/FontBuilder.h"

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace verrin::test {

// A charstring or DICT: numbers and operators in order.
class Charstring {
public:
    Charstring& num(int value);
    Charstring& nums(std::initializer_list<int> values);
    Charstring& op(int code);
    Charstring& op(int escape, int code);
    Charstring& raw(std::initializer_list<int> bytes);
    operator QByteArray() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// A DICT operand as a five-byte integer, whatever its value.
QByteArray dictInt(int value);
// An INDEX with four-byte offsets.
QByteArray cffIndex(const std::vector<QByteArray>& entries);

struct CffSpec {
    CffSpec(std::vector<QByteArray> charstrings, std::vector<QByteArray> globalSubrs = {},
            std::vector<QByteArray> localSubrs = {}, QByteArray topExtra = {})
        : charstrings(std::move(charstrings)), globalSubrs(std::move(globalSubrs)), localSubrs(std::move(localSubrs)),
          topExtra(std::move(topExtra))
    {
    }

    std::vector<QByteArray> charstrings;
    std::vector<QByteArray> globalSubrs;
    std::vector<QByteArray> localSubrs;  // in a Private DICT when not empty
    QByteArray topExtra;                 // more Top DICT entries, before CharStrings
};
// A whole CFF table: header, Name, Top DICT, String and Global Subr INDEXes,
// then CharStrings, the Private DICT and its Subrs.
QByteArray cffTable(const CffSpec& spec);

}  // namespace verrin::test
