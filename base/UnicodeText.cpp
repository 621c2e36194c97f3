/*
 * Answers questions about Unicode text and transforms it by passing a QString's UTF-16 units
 * straight to ICU, without conversion. Scalar tests take one char32_t, which scalarAt() reads from
 * the text; loops that step by scalar then advance two units when it exceeds 0xFFFF, else one.
 * Lowercasing, case folding and NFKC share icuWritten(), which retries with a larger buffer, while
 * NFC and NFD size theirs for the worst case. ICU failures surface as a fallback value, often the
 * input, rather than as an error. Grapheme iteration clones a per-thread iterator that each
 * Characters object then owns.
 */
#include "base/UnicodeText.h"

#include <QHashFunctions>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace verrin {

namespace {

// The view's own memory, reinterpreted and not copied. It need not end in a zero, so callers pass
// the length along with it.
const UChar* icuChars(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// The result of an ICU call that writes UTF-16 into a buffer, run again with
// a larger buffer when the first was too small; `fallback` when ICU fails.
// `call` is (UChar* out, int32_t capacity, UErrorCode*) -> int32_t length.
template<typename Call>
QString icuWritten(qsizetype capacity, const QString& fallback, Call call)
{
    QString result(capacity, Qt::Uninitialized);
    for (;;) {
        // Reset on each pass, because ICU functions return at once when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = call(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), &status);
        // On overflow ICU still returns the full length needed, so the second pass fits.
        // Lowercasing "İ" (one unit) starts with capacity 1, is told 2, and succeeds with 2. An
        // exact fit without room for a terminating zero is only a warning, which U_FAILURE lets
        // through.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            return fallback;
        result.resize(length);
        return result;
    }
}

// ICU owns the returned instance, so it must not be closed. The static is initialised once and
// shared by all threads.
const UNormalizer2* nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    static const UNormalizer2* const normalizer = unorm2_getNFCInstance(&status);
    return normalizer;
}

// Each thread keeps one opened character break iterator and clones it: opening
// one reads ICU's rule data, cloning only copies state.
UBreakIterator* newCharacterIterator()
{
    struct Closer {
        void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
    };
    // Being thread_local, the prototype needs no lock; it is closed when its thread ends. It never
    // receives a text itself, only its clones do.
    thread_local std::unique_ptr<UBreakIterator, Closer> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UBreakIterator, Closer>(
            ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    }();
    UErrorCode status = U_ZERO_ERROR;
    // The caller owns the clone and has to close it with ubrk_close().
    UBreakIterator* iterator = ubrk_clone(prototype.get(), &status);
    return U_SUCCESS(status) ? iterator : nullptr;
}

}  // namespace

QString decodeUTF8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// `index` must lie inside the text. U+1F600, stored as D83D DE00, is read whole from its first
// unit; an index on the DE00 yields just that low surrogate.
char32_t scalarAt(QStringView text, qsizetype index)
{
    const QChar unit = text[index];
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[index + 1]);
    return unit.unicode();
}

bool isWhiteSpace(char32_t scalar)
{
    // ASCII's White_Space characters are tab to carriage return and the space.
    if (scalar < 0x80)
        return scalar == U' ' || (scalar >= U'\t' && scalar <= U'\r');
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE);
}

bool isAlphabetic(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_ALPHABETIC);
}

bool isEmojiCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    const char32_t first = scalarAt(character, 0);
    if (!u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI))
        return false;
    // Anything beyond the first scalar counts as a continuation. "1" has the Emoji property but is
    // one unit long, so it fails; the keycap "1", U+FE0F, U+20E3 is three units and passes.
    const qsizetype firstLength = first > 0xFFFF ? 2 : 1;
    return u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI_PRESENTATION) || character.size() > firstLength;
}

bool hasNumericType(char32_t scalar)
{
    return u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isSpaceSeparator(char32_t scalar)
{
    return u_charType(UChar32(scalar)) == U_SPACE_SEPARATOR;
}

bool isLetterOrNumber(char32_t scalar)
{
    // The macro turns the general category into a single bit, so one AND tests whole groups.
    // Combining marks are in neither group.
    return (U_GET_GC_MASK(UChar32(scalar)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Narrower than isWhiteSpace(): vertical tab (U+000B) and NEL (U+0085) are control characters
// outside category Z and are not accepted here.
bool isPatternSpace(char32_t scalar)
{
    return scalar == U'\t' || scalar == U'\n' || scalar == U'\f' || scalar == U'\r'
        || (U_GET_GC_MASK(UChar32(scalar)) & U_GC_Z_MASK) != 0;
}

QString characterName(char32_t scalar)
{
    // The longest name Unicode gives a character is 88 letters.
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(UChar32(scalar), U_UNICODE_CHAR_NAME, name, int32_t(sizeof name), &status);
    // Control characters such as tab have no name of this kind: ICU reports length 0 without an
    // error.
    if (U_FAILURE(status) || length <= 0)
        return {};
    return QString::fromLatin1(name, std::min<int32_t>(length, int32_t(sizeof name)));
}

bool isLineTerminator(char32_t scalar)
{
    switch (scalar) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Works on its own copy and replaces unit for unit, so the length and all indexes stay valid; CR
// LF becomes two spaces.
QString onOneLine(QString text)
{
    // Every line terminator is in the BMP, so code units decide.
    for (QChar& c : text)
        if (isLineTerminator(c.unicode()))
            c = u' ';
    return text;
}

bool isASCII(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

qsizetype indexOfAny(QStringView text, QStringView characters)
{
    // Characters below 64, such as the delimiters of addresses, are told
    // by one mask; any others are compared in place (QStringView::contains
    // would search through a call for each character of the text).
    constexpr char16_t maskSize = 64;
    // Bit n stands for the character with code n. "?" (63) takes the top bit, while "@" (64) no
    // longer fits and sets `others`.
    quint64 mask = 0;
    bool others = false;
    for (const QChar c : characters) {
        if (c.unicode() < maskSize)
            mask |= quint64(1) << c.unicode();
        else
            others = true;
    }
    const auto found = std::find_if(text.begin(), text.end(), [&](QChar c) {
        if (c.unicode() < maskSize)
            return ((mask >> c.unicode()) & 1) != 0;
        return others && std::find(characters.begin(), characters.end(), c) != characters.end();
    });
    return found - text.begin();
}

namespace {

template <class Text, class Unit> qsizetype pairIndex(Text text, Unit first, Unit second, qsizetype from)
{
    // A match of `first` on the last unit ends the search, as nothing can follow it. Moving on by
    // one rather than two keeps overlapping candidates: "->" in "-->" fails at 0 and is found at
    // 1.
    for (qsizetype at = text.indexOf(first, from); at >= 0 && at + 1 < text.size(); at = text.indexOf(first, at + 1))
        if (text[at + 1] == second)
            return at;
    return -1;
}

}  // namespace

qsizetype indexOfPair(QStringView text, QStringView pair, qsizetype from)
{
    Q_ASSERT(pair.size() == 2);
    return pairIndex(text, pair[0], pair[1], from);
}

qsizetype indexOfPair(QByteArrayView text, QByteArrayView pair, qsizetype from)
{
    Q_ASSERT(pair.size() == 2);
    return pairIndex(text, pair[0], pair[1], from);
}

QString lowercased(QStringView text)
{
    if (text.isEmpty())
        return {};
    // The empty locale name selects ICU's root rules, so "I" becomes "i" whatever the user's
    // language. The whole text goes in at once because some mappings, such as final sigma, depend
    // on neighbouring letters.
    return icuWritten(text.size(), text.toString(), [text](UChar* out, int32_t capacity, UErrorCode* error) {
        return u_strToLower(out, capacity, icuChars(text), int32_t(text.size()), "", error);
    });
}

bool isNFC(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = unorm2_isNormalized(nfcNormalizer(), icuChars(text), int32_t(text.size()), &status);
    // A failed check counts as not normalised, which sends callers on to normalise instead of
    // trusting the text.
    return U_SUCCESS(status) && normalized;
}

// Decomposes first, so that diacritics become separate marks, then drops those marks, then folds
// case. "Ça" becomes C, U+0327, a, then "Ca", then "ca". The result is not recomposed, so it
// matches only text folded the same way.
QString foldedForMatching(QStringView text)
{
    if (text.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    static const UNormalizer2* const nfd = unorm2_getNFDInstance(&status);
    // Decomposition grows a text by at most a factor of four.
    QString decomposed(text.size() * 4 + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_normalize(nfd, icuChars(text), int32_t(text.size()),
                                            reinterpret_cast<UChar*>(decomposed.data()), int32_t(decomposed.size()),
                                            &status);
    if (U_FAILURE(status))
        decomposed = text.toString();
    else
        decomposed.resize(length);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t scalar = scalarAt(decomposed, i);
        const qsizetype width = scalar > 0xFFFF ? 2 : 1;
        // Only nonspacing marks go; spacing combining marks stay in the text.
        if (u_charType(UChar32(scalar)) != U_NON_SPACING_MARK)
            bare.append(decomposed.sliced(i, width));
        i += width;
    }
    // Folding can lengthen the text: "ß" becomes "ss", which takes icuWritten() a second pass.
    return icuWritten(bare.size(), bare, [&bare](UChar* out, int32_t capacity, UErrorCode* error) {
        return u_strFoldCase(out, capacity, icuChars(bare), int32_t(bare.size()), U_FOLD_CASE_DEFAULT, error);
    });
}

QString normalizedNFC(const QString& text)
{
    if (isNFC(text))
        return text;
    // Composition never grows a text by more than a factor of three.
    QString result(text.size() * 3 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unorm2_normalize(nfcNormalizer(), icuChars(text), int32_t(text.size()),
                                            reinterpret_cast<UChar*>(result.data()), int32_t(result.size()),
                                            &status);
    if (U_FAILURE(status))
        return text;
    result.resize(length);
    return result;
}

QString normalizedNFKC(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    static const UNormalizer2* const nfkc = unorm2_getNFKCInstance(&status);
    if (!nfkc || text.isEmpty())
        return text.toString();
    // NFKC grows a text by at most a factor of eighteen; most by far less.
    return icuWritten(text.size() * 4 + 16, text.toString(), [text](UChar* out, int32_t capacity, UErrorCode* error) {
        return unorm2_normalize(nfkc, icuChars(text), int32_t(text.size()), out, capacity, error);
    });
}

bool unicodeEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // NFC gives canonically equivalent texts one spelling, so two different texts that are both
    // NFC cannot be equal, and nothing has to be allocated.
    if (isNFC(a) && isNFC(b))
        return false;
    return normalizedNFC(a) == normalizedNFC(b);
}

std::size_t unicodeHash(const QString& text, std::size_t seed)
{
    // Hashes the NFC form, the same form unicodeEqual() compares, so equal texts land in the same
    // bucket.
    return qHash(normalizedNFC(text), seed);
}

// Returns a view into the same memory, valid only as long as the source text.
QStringView endTrimmedWhiteSpace(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype start = end - 1;
        // Steps back over a whole surrogate pair, so the test sees the scalar and not its low
        // half.
        if (text[start].isLowSurrogate() && start > 0 && text[start - 1].isHighSurrogate())
            --start;
        if (!isWhiteSpace(scalarAt(text, start)))
            break;
        end = start;
    }
    return text.first(end);
}

QStringView trimmedWhiteSpace(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const char32_t scalar = scalarAt(text, start);
        if (!isWhiteSpace(scalar))
            break;
        start += scalar > 0xFFFF ? 2 : 1;
    }
    // For text that is all white space, `start` equals the size here and the slice is empty.
    return endTrimmedWhiteSpace(text.sliced(start));
}

// If ICU fails, `m_iterator` stays null and next() delivers the whole text as one character.
Characters::Characters(QStringView text)
    : m_text(text)
{
    if (text.isEmpty())
        return;
    auto* iterator = newCharacterIterator();
    if (!iterator)
        return;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, icuChars(text), int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        // The member is not set yet, so the destructor would not close this clone.
        ubrk_close(iterator);
        return;
    }
    m_iterator = iterator;
}

Characters::~Characters()
{
    if (m_iterator)
        ubrk_close(static_cast<UBreakIterator*>(m_iterator));
}

bool Characters::next(Character& character)
{
    if (m_position >= m_text.size())
        return false;
    // Finds the first boundary after the current position. For "e", U+0301, "x" the calls give
    // start 0 with length 2, then start 2 with length 1, then false.
    qsizetype end = m_iterator ? ubrk_following(static_cast<UBreakIterator*>(m_iterator), int32_t(m_position))
                               : m_text.size();
    // Guarantees progress: without a later boundary the rest of the text becomes the last
    // character, so a caller's loop ends.
    if (end == UBRK_DONE || end <= m_position)
        end = m_text.size();
    character = {m_position, end - m_position, scalarAt(m_text, m_position)};
    m_position = end;
    return true;
}

}  // namespace verrin
