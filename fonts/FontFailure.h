#pragma once

// The one error the font readers throw. A reader fails the whole font only
// for structural damage, a size limit or an exhausted work budget; damage
// confined to one glyph or one kerning subtable is dropped where it lies.

#include <QString>

#include <exception>

namespace verrin {

class FontFailure : public std::exception {
public:
    enum class Kind {
        malformed,    // a read outside the data, a missing table, a value out of range
        tooLarge,     // the input, a table, a count or the work budget over its limit
        unsupported,  // a container or outline format that is not read
    };

    // `reason` is a fixed text naming the format and the fault, for tools and tests.
    FontFailure(Kind kind, const char* reason) : m_kind(kind), m_reason(reason) {}

    static FontFailure malformed(const char* reason) { return {Kind::malformed, reason}; }
    static FontFailure tooLarge(const char* reason) { return {Kind::tooLarge, reason}; }
    static FontFailure unsupported(const char* reason) { return {Kind::unsupported, reason}; }

    Kind kind() const { return m_kind; }
    const char* what() const noexcept override { return m_reason; }
    QString localizedDescription() const;

private:
    Kind m_kind;
    const char* m_reason;
};

}  // namespace verrin
