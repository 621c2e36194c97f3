#pragma once

// The TeX parser: the source of one formula becomes its list of nodes. Every
// command name is first offered to the page's macros; the list parser handles
// the commands that act on the list being built (rows, cells, infix
// fractions, colour and size switches, \limits) and hands every other command
// to the command set, \begin to the environments and "CD" to the diagram
// reader.
//
// TeX input never fails a formula for being wrong: an unknown command becomes
// an error node showing its source, a missing argument is empty, an unreadable
// length is 0 and an unreadable colour or delimiter is absent. Only the
// resource bounds fail, with MathError (tooLong or tooDeep).

#include "math/Alphabet.h"
#include "math/MathFormula.h"
#include "math/MathMacros.h"
#include "math/Node.h"
#include "math/SourceBuffer.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace verrin::math {

class Parser {
public:
    // Why a list ended.
    enum class Stop { end, brace, bracket, right, middle, environmentEnd, cell, row, dollar, endGroup };

    // The marks that may end a list; the end of the source always does.
    class Stops {
    public:
        constexpr Stops(std::initializer_list<Stop> stops)
        {
            for (const Stop stop : stops)
                m_bits |= bit(stop);
        }
        constexpr bool contains(Stop stop) const { return m_bits & bit(stop); }

    private:
        static constexpr std::uint16_t bit(Stop stop) { return std::uint16_t(1u << unsigned(stop)); }
        std::uint16_t m_bits = 0;
    };

    struct List {
        NodeList nodes;
        Stop stop = Stop::end;
    };

    enum class ScriptSlot { sup, sub };
    enum class Expanding { no, yes };  // \def and \gdef, or \edef and \xdef
    enum class Provide { no, yes };    // \newcommand and \renewcommand, or \providecommand
    enum class Future { no, yes };     // \let, or \futurelet
    enum class Units { no, yes };      // \ce, or \pu

    // A formula longer than this is no formula a page needs; it bounds the
    // parse before anything is read.
    static constexpr qsizetype maxSourceLength = 10000;
    // Every level of nesting is a recursive call: the bound keeps hostile
    // braces and arguments from exhausting the stack.
    static constexpr int maxDepth = 40;
    // Macros may grow the source; beyond this they would make a formula's
    // parse as large as its author likes.
    static constexpr qsizetype maxExpandedLength = 40000;
    // A macro that calls itself would otherwise expand forever.
    static constexpr int maxExpansions = 1000;
    // Full expansion for \edef repeats until nothing changes, at most this often.
    static constexpr int maxFullExpansionPasses = 16;

    // Throws tooLong for a source of more than maxSourceLength scalars.
    Parser(const QString& latex, MathMacros& macros);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The whole source; rows cut by \\ become a table.
    NodeList parse();
    List parseList(Stops stops);
    // Separate scalars (a piece of a diagram, generated TeX) parsed as a whole
    // formula one level deeper, with this parser's macros and counts.
    NodeList parseNested(NameView scalars, qsizetype origin);

    const std::optional<QString>& tag() const { return m_tag; }
    int expansions() const { return m_expansions; }

    // Readers.
    void skipBlanks();
    Name readCommandName();
    Name readArgumentText();
    std::optional<QString> readDelimiter();
    std::optional<RGBA> readColor();
    Name readLengthText();
    std::optional<Name> readOptionalText();
    bool lookingAt(NameView literal) const;

    // Arguments and characters.
    NodeList parseArgument();
    std::optional<NodeList> parseOptionalArgument();
    NodeList parseTextArgument(TextFont font);
    Node characterNode(char32_t c) const;

    static void attachScript(NodeList script, ScriptSlot slot, NodeList& list);

    // Macros.
    bool expandMacro(NameView name);
    // Each takes the name of the command that called it, for the error shown
    // in place of a definition whose name is empty; a definition gives no nodes.
    NodeList defineCommand(NameView command, Expanding expanding);
    NodeList newCommand(NameView command, Provide provide);
    NodeList letCommand(NameView command, Future future);
    std::optional<Name> readMacroName();
    Name readMacroArgument();
    Name expandBody(Name text);

    // Commands and environments.
    NodeList parseCommand(NameView name);
    Node parseLeftRight();
    Node parseEnvironment(const Name& name);
    Node parseCommutativeDiagram();
    NodeList parseChemistryCommand(Units units);

private:
    struct Commands;
    class Level;
    class KeepAlphabet;

    struct PendingFraction {
        NodeList numerator;
        bool rule = true;
        std::optional<QString> left;
        std::optional<QString> right;
    };

    // A nested parser over text made elsewhere.
    Parser(NameView scalars, qsizetype origin, const Parser& outer);

    [[noreturn]] void fail(MathError::Kind kind) const;
    std::optional<Stop> listCommand(Stops stops, NodeList& list, std::optional<PendingFraction>& pending);
    static List finishList(NodeList list, std::optional<PendingFraction> pending, Stop stop);
    Name substitute(const MathMacros::Macro& macro, const std::vector<Name>& arguments) const;
    Name rawGroupText();
    qsizetype expansionRoom() const;
    NodeList emptyNameError(NameView command) const;

    SourceBuffer m_source;
    MathMacros& m_macros;
    int m_expansions = 0;
    qsizetype m_lengthLimit = maxExpandedLength;
    int m_depth = 0;
    Alphabet m_alphabet = Alphabet::math;
    std::optional<QString> m_tag;
    std::optional<QString> m_middle;
};

// The unit of a number written without one.
enum class BareUnit { point, mu };

// A length text in em: a number and a two-letter unit. Clamped to -20...20 em.
std::optional<double> parseLength(NameView text, BareUnit bareUnit);

// A node list cut at every top-level vertical bar, the bars dropped.
std::vector<NodeList> splitAtBars(const NodeList& list);

// Appends the pending text as a text node, when there is any, and clears it.
void appendTextRun(Name& text, NodeList& list, TextFont font);

}  // namespace verrin::math
