// What each family of commands becomes in the node tree, and how typed
// characters and text-mode arguments are read.

#include "MathTestSupport.h"

using namespace verrin;
using namespace verrin::math::testing;

// Pins how LaTeX math source is parsed, by comparing each source string with a text form of the
// node list it should give. Most tests pass such pairs to expectTrees, so adding a case means
// adding one pair, and the expected text must match the printed form exactly. The last test calls
// parseFormula itself, because a tag is a field of the formula and not a node.
TEST(CommandSet, SymbolsOperatorsAndFunctionNames)
{
    // The class belongs to the command, not to the character: \ldotp gives "." as punct while a
    // typed "." is ord. Fields print only when they are set, so \lim shows no limits where \sin
    // shows limits=false. In the same way \xrightarrow{a} has no under list, but the empty
    // argument of \xlongequal{} still prints over=[].
    expectTrees({
        {u"\\alpha"_qs, u"[(char \"𝛼\" ord)]"_qs},
        {u"\\Gamma"_qs, u"[(char \"Γ\" ord)]"_qs},
        {u"\\leq"_qs, u"[(char \"≤\" rel)]"_qs},
        {u"\\cdot"_qs, u"[(char \"⋅\" bin)]"_qs},
        {u"\\cdots"_qs, u"[(char \"⋯\" inner)]"_qs},
        {u"\\langle"_qs, u"[(char \"⟨\" open)]"_qs},
        {u"\\ldotp ."_qs, u"[(char \".\" punct) (char \".\" ord)]"_qs},
        {u"\\{ \\% \\_"_qs, u"[(char \"{\" open) (char \"%\" ord) (char \"_\" ord)]"_qs},
        {u"\\sum"_qs, u"[(op \"∑\" word=false)]"_qs},
        {u"\\int \\intop \\smallint"_qs,
         u"[(op \"∫\" word=false limits=false) (op \"∫\" word=false limits=false) (op \"∫\" word=false limits=false)]"_qs},
        {u"\\oint"_qs, u"[(op \"∮\" word=false limits=false)]"_qs},
        {u"\\sin x"_qs, u"[(op \"sin\" word=true limits=false) (char \"𝑥\" ord)]"_qs},
        {u"\\lim"_qs, u"[(op \"lim\" word=true)]"_qs},
        {u"\\liminf \\argmax"_qs, u"[(op \"lim inf\" word=true) (op \"arg max\" word=true)]"_qs},
        {u"\\hat x"_qs, u"[(accent \"\\u{0302}\" [(char \"𝑥\" ord)] stretchy=false)]"_qs},
        {u"\\widehat{ab}"_qs, u"[(accent \"\\u{0302}\" [(char \"𝑎\" ord) (char \"𝑏\" ord)] stretchy=true)]"_qs},
        {u"\\vec v"_qs, u"[(accent \"\\u{20D7}\" [(char \"𝑣\" ord)] stretchy=false)]"_qs},
        {u"\\overbrace{x}"_qs, u"[(wide \"⏞\" [(char \"𝑥\" ord)] over=true)]"_qs},
        {u"\\underbrace{x}"_qs, u"[(wide \"⏟\" [(char \"𝑥\" ord)] over=false)]"_qs},
        {u"\\xrightarrow[b]{a}"_qs, u"[(arrow \"→\" over=[(char \"𝑎\" ord)] under=[(char \"𝑏\" ord)])]"_qs},
        {u"\\xrightarrow{a}"_qs, u"[(arrow \"→\" over=[(char \"𝑎\" ord)])]"_qs},
        {u"\\xlongequal{}"_qs, u"[(arrow \"=\" over=[])]"_qs},
    });
}

// Typed characters go through a mapping of their own. A hyphen becomes the minus sign and an
// asterisk the operator ∗, while a typed ∫, ≤ or α must give the same node as \int, \leq or
// \alpha.
TEST(CommandSet, TypedCharacters)
{
    // An unknown command does not fail the formula. It leaves an error node that carries the name
    // with its backslash.
    expectTrees({
        {u"-"_qs, u"[(char \"−\" bin)]"_qs},
        {u"*"_qs, u"[(char \"∗\" bin)]"_qs},
        {u"="_qs, u"[(char \"=\" rel)]"_qs},
        {u":"_qs, u"[(char \":\" rel)]"_qs},
        {u"!"_qs, u"[(char \"!\" close)]"_qs},
        {u"∫"_qs, u"[(op \"∫\" word=false limits=false)]"_qs},
        {u"∑"_qs, u"[(op \"∑\" word=false)]"_qs},
        {u"≤"_qs, u"[(char \"≤\" rel)]"_qs},
        {u"α"_qs, u"[(char \"𝛼\" ord)]"_qs},
        {u"2"_qs, u"[(char \"2\" ord)]"_qs},
        // A one-character command that is no letter stands for the character.
        {u"\\("_qs, u"[(char \"(\" open)]"_qs},
        {u"\\foo"_qs, u"[(error \"\\\\foo\")]"_qs},
    });
}

// Checks that a style or alphabet switch reaches exactly as far as its group, and that spacing
// commands become widths in em.
TEST(CommandSet, SpacesStylesAlphabetsAndClasses)
{
    // An em has 18 mu, so \, is 3/18 = 0.166667 and \; is 5/18 = 0.277778. \mathbf{x}y makes only
    // x bold and wraps it in a group; the bare switch in \bf x y runs on over y and adds no group,
    // and braces around \bf stop it at the closing brace.
    expectTrees({
        {u"\\,\\:\\;\\!\\ "_qs, u"[(space 0.166667) (space 0.222222) (space 0.277778) (space -0.166667) (space 0.25)]"_qs},
        {u"\\quad\\qquad\\negthickspace"_qs, u"[(space 1) (space 2) (space -0.277778)]"_qs},
        {u"\\scriptstyle x"_qs, u"[(style script) (char \"𝑥\" ord)]"_qs},
        {u"\\mathbf{x}y"_qs, u"[(group ord [(char \"𝐱\" ord)]) (char \"𝑦\" ord)]"_qs},
        {u"{\\bf x} y"_qs, u"[(group ord [(char \"𝐱\" ord)]) (char \"𝑦\" ord)]"_qs},
        {u"\\bf x y"_qs, u"[(char \"𝐱\" ord) (char \"𝐲\" ord)]"_qs},
        {u"\\Bbb R"_qs, u"[(group ord [(char \"ℝ\" ord)])]"_qs},
        {u"\\mathrm{d}x"_qs, u"[(group ord [(char \"d\" ord)]) (char \"𝑥\" ord)]"_qs},
        {u"\\mathcal{L} \\mathfrak{g}"_qs, u"[(group ord [(char \"ℒ\" ord)]) (group ord [(char \"𝔤\" ord)])]"_qs},
        {u"\\mathbf{\\alpha}"_qs, u"[(group ord [(char \"𝛂\" ord)])]"_qs},
        {u"\\mathop{x}"_qs, u"[(group op [(char \"𝑥\" ord)])]"_qs},
        {u"\\mathrel{\\#}"_qs, u"[(group rel [(char \"#\" ord)])]"_qs},
    });
}

// The command name carries two facts: the size, from 1 for \big to 4 for \Bigg, and the class,
// from the suffix l (open), r (close), m (rel) or none (ord).
TEST(CommandSet, BigDelimiters)
{
    // A "." and a missing delimiter both give a node without a delimiter field. \bigx is read as
    // one longer name, so it ends as an unknown command and not as \big followed by x.
    expectTrees({
        {u"\\bigl("_qs, u"[(big delimiter=\"(\" open 1)]"_qs},
        {u"\\Bigr\\rangle"_qs, u"[(big delimiter=\"⟩\" close 2)]"_qs},
        {u"\\Biggm|"_qs, u"[(big delimiter=\"|\" rel 4)]"_qs},
        {u"\\bigg."_qs, u"[(big ord 3)]"_qs},
        {u"\\big"_qs, u"[(big ord 1)]"_qs},
        {u"\\bigx"_qs, u"[(error \"\\\\bigx\")]"_qs},
    });
}

// All these commands give one fraction node. They differ in the rule flag, the forced style and
// the delimiters, and an unset style or delimiter is not printed.
TEST(CommandSet, FractionsAndBinomials)
{
    // The \genfrac arguments are left, right, thickness, style, numerator and denominator. Only a
    // zero length (0pt, 0.0em) turns the rule off; an empty thickness or a bare 1 keeps it. Style
    // digits 0, 1 and 2 give display, text and script, with blanks around them ignored, while 5 or
    // nothing leaves the style unset. \cfrac puts a rule of zero width and height 1.2 before its
    // numerator, so that numerator has two nodes.
    expectTrees({
        {u"\\frac12"_qs, u"[(fraction [(char \"1\" ord)] [(char \"2\" ord)] rule=true)]"_qs},
        {u"\\frac[x]{a}{b}"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)]"_qs},
        {u"\\dfrac ab"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true style=display)]"_qs},
        {u"\\tfrac ab"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true style=text)]"_qs},
        {u"\\cfrac{a}{b}"_qs,
         u"[(fraction [(rule 0 1.2 -0.36) (char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true style=display) "
         "(space -0.12)]"_qs},
        {u"\\binom{n}{k}"_qs,
         u"[(fraction [(char \"𝑛\" ord)] [(char \"𝑘\" ord)] rule=false left=\"(\" right=\")\")]"_qs},
        {u"\\dbinom nk"_qs,
         u"[(fraction [(char \"𝑛\" ord)] [(char \"𝑘\" ord)] rule=false style=display left=\"(\" right=\")\")]"_qs},
        {u"\\frac"_qs, u"[(fraction [] [] rule=true)]"_qs},
        {u"\\genfrac(]{0pt}{2}{a}{b}"_qs,
         u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=false style=script left=\"(\" right=\"]\")]"_qs},
        {u"\\genfrac{}{}{0.4pt}{}{a}{b}"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)]"_qs},
        {u"\\genfrac{}{}{}{5}{a}{b}"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)]"_qs},
        {u"\\genfrac{langle}{\\rangle}{0.0em}{0}{a}{b}"_qs,
         u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=false style=display left=\"⟨\" right=\"⟩\")]"_qs},
        {u"\\genfrac{.}{?}{1}{ 1 }{a}{b}"_qs,
         u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true style=text right=\"?\")]"_qs},
    });
}

// Pins which argument becomes the base and which the material above or below, and where the class
// of the result comes from.
TEST(CommandSet, RootsAndMaterialOverOrUnder)
{
    expectTrees({
        {u"\\sqrt[3]{x}"_qs, u"[(radical [(char \"𝑥\" ord)] degree=[(char \"3\" ord)])]"_qs},
        {u"\\sqrt x"_qs, u"[(radical [(char \"𝑥\" ord)])]"_qs},
        {u"\\overline{x}\\underbar y"_qs, u"[(overline [(char \"𝑥\" ord)]) (underline [(char \"𝑦\" ord)])]"_qs},
        {u"\\overset{!}{=}"_qs, u"[(stack [(char \"=\" rel)] over=[(char \"!\" close)] rel)]"_qs},
        {u"\\underset{a}{bc}"_qs,
         u"[(stack [(char \"𝑏\" ord) (char \"𝑐\" ord)] under=[(char \"𝑎\" ord)] ord)]"_qs},
        {u"\\stackrel{a}{b}"_qs, u"[(stack [(char \"𝑏\" ord)] over=[(char \"𝑎\" ord)] rel)]"_qs},
        {u"\\overlinesegment{AB}"_qs, u"[(segment [(char \"𝐴\" ord) (char \"𝐵\" ord)] over=true)]"_qs},
        {u"\\underlinesegment{A}"_qs, u"[(segment [(char \"𝐴\" ord)] over=false)]"_qs},
    });
}

// Operator names can be spelled out by the user or built into a command, and the two modulo and
// limit families share the inner nodes below.
TEST(CommandSet, OperatorNamesAndModulo)
{
    // This operator sits inside \bmod, \mod and \pmod alike; only the spacing, the parentheses and
    // the bin group around it differ.
    const QString mod = u"(op \"mod\" word=true limits=false)"_qs;
    // Here lim carries limits=false, unlike the node that plain \lim gives. The op class sits on
    // the group around the line or arrow, so the decorated name as a whole is the operator.
    const QString lim = u"(op \"lim\" word=true limits=false)"_qs;
    // The star and \operatornamewithlimits both drop limits=false. The spaces are mu values
    // rounded to three places: 12/18 gives 0.667 before mod and 6/18 gives 0.333 after it.
    expectTrees({
        {u"\\operatorname*{arg\\,max}"_qs, u"[(op \"arg max\" word=true)]"_qs},
        {u"\\operatorname{f}"_qs, u"[(op \"f\" word=true limits=false)]"_qs},
        {u"\\operatornamewithlimits{sup}"_qs, u"[(op \"sup\" word=true)]"_qs},
        {u"a\\bmod b"_qs, u"[(char \"𝑎\" ord) (group bin ["_qs + mod + u"]) (char \"𝑏\" ord)]"_qs},
        {u"\\mod{p}"_qs, u"[(space 0.667) "_qs + mod + u" (space 0.333) (char \"𝑝\" ord)]"_qs},
        {u"\\pmod{p}"_qs,
         u"[(space 1) (char \"(\" open) "_qs + mod + u" (space 0.333) (char \"𝑝\" ord) (char \")\" close)]"_qs},
        {u"\\pod{p}"_qs, u"[(space 1) (char \"(\" open) (char \"𝑝\" ord) (char \")\" close)]"_qs},
        {u"\\varliminf"_qs, u"[(group op [(underline ["_qs + lim + u"])])]"_qs},
        {u"\\varlimsup"_qs, u"[(group op [(overline ["_qs + lim + u"])])]"_qs},
        {u"\\varinjlim"_qs, u"[(group op [(wide \"→\" ["_qs + lim + u"] over=false)])]"_qs},
        {u"\\varprojlim"_qs, u"[(group op [(wide \"←\" ["_qs + lim + u"] over=false)])]"_qs},
    });
}

// A delimited node holds a list of body parts and a list of middle marks. There is one mark fewer
// than there are parts, so a change to how \middle splits the body must keep the two lists in
// step.
TEST(CommandSet, LeftRightAndBarNotations)
{
    // An unclosed \left runs to the end of the source and has no right delimiter, just as with
    // \right. at its end. \middle. still splits the body and is kept as "none", so the counts
    // agree. Without a \left, \right) and \middle| fall back to plain characters and \right.
    // leaves nothing. \set and \Braket split at a bar in their argument, and \set{} still has one
    // empty part.
    expectTrees({
        {u"\\left( x"_qs, u"[(delimited left=\"(\" [[(char \"𝑥\" ord)]] [])]"_qs},
        {u"\\left( a \\middle| b \\right)"_qs,
         u"[(delimited left=\"(\" [[(char \"𝑎\" ord)] [(char \"𝑏\" ord)]] [\"|\"] right=\")\")]"_qs},
        {u"\\left. x \\right\\|"_qs, u"[(delimited [[(char \"𝑥\" ord)]] [] right=\"‖\")]"_qs},
        {u"\\left\\langle a \\middle. b \\right."_qs,
         u"[(delimited left=\"⟨\" [[(char \"𝑎\" ord)] [(char \"𝑏\" ord)]] [none])]"_qs},
        {u"\\right)"_qs, u"[(char \")\" close)]"_qs},
        {u"\\middle|"_qs, u"[(char \"|\" rel)]"_qs},
        {u"\\right."_qs, u"[]"_qs},
        {u"\\set{x | x>0}"_qs,
         u"[(delimited left=\"{\" [[(char \"𝑥\" ord)] [(char \"𝑥\" ord) (char \">\" rel) (char \"0\" ord)]] [\"|\"] "
         "right=\"}\")]"_qs},
        {u"\\set{}"_qs, u"[(delimited left=\"{\" [[]] [] right=\"}\")]"_qs},
        {u"\\bra{\\psi}"_qs, u"[(delimited left=\"⟨\" [[(char \"𝜓\" ord)]] [] right=\"|\")]"_qs},
        {u"\\ket{0}"_qs, u"[(delimited left=\"|\" [[(char \"0\" ord)]] [] right=\"⟩\")]"_qs},
        {u"\\Braket{a|b}"_qs,
         u"[(delimited left=\"⟨\" [[(char \"𝑎\" ord)] [(char \"𝑏\" ord)]] [\"|\"] right=\"⟩\")]"_qs},
    });
}

// Covers commands that wrap their argument in one node. Some read it as math and some as text,
// which shows in whether the content is a char or a text node.
TEST(CommandSet, BoxesVisibilityAndOverlap)
{
    // The shared content of the math-mode cases; \fbox, \raisebox and \reflectbox read text and
    // spell out their own.
    const QString x = u"[(char \"𝑥\" ord)]"_qs;
    // \rlap gives left and \mathllap gives right, so the word in the node is the opposite of the
    // letter in the command name. \mathstrut is a phantom "(" that counts for height only. A
    // \raisebox amount that is no length, such as "up", becomes 0 and the content stays.
    expectTrees({
        {u"\\boxed{x}"_qs, u"[(boxed "_qs + x + u")]"_qs},
        {u"\\fbox{a b}"_qs, u"[(boxed [(text \"a b\" roman)])]"_qs},
        {u"\\phantom{x}"_qs, u"[(phantom "_qs + x + u" width=true height=true)]"_qs},
        {u"\\hphantom{x}"_qs, u"[(phantom "_qs + x + u" width=true height=false)]"_qs},
        {u"\\vphantom{x}"_qs, u"[(phantom "_qs + x + u" width=false height=true)]"_qs},
        {u"\\mathstrut"_qs, u"[(phantom [(char \"(\" open)] width=false height=true)]"_qs},
        {u"\\smash[b]{x}"_qs, u"[(smash "_qs + x + u")]"_qs},
        {u"\\rlap{x}"_qs, u"[(lap "_qs + x + u" left)]"_qs},
        {u"\\mathllap{x}"_qs, u"[(lap "_qs + x + u" right)]"_qs},
        {u"\\clap{x}"_qs, u"[(lap "_qs + x + u" center)]"_qs},
        {u"\\cancel{x}"_qs, u"[(cancel "_qs + x + u" up=true down=false)]"_qs},
        {u"\\sout{x}"_qs, u"[(cancel "_qs + x + u" up=true down=false)]"_qs},
        {u"\\bcancel{x}"_qs, u"[(cancel "_qs + x + u" up=false down=true)]"_qs},
        {u"\\xcancel{x}"_qs, u"[(cancel "_qs + x + u" up=true down=true)]"_qs},
        {u"\\vcenter{x}"_qs, u"[(centered "_qs + x + u")]"_qs},
        {u"\\raisebox{0.5em}{a}"_qs, u"[(raised 0.5 [(text \"a\" roman)])]"_qs},
        {u"\\raisebox{up}{a}"_qs, u"[(raised 0 [(text \"a\" roman)])]"_qs},
        {u"\\reflectbox{a}"_qs, u"[(reflected [(text \"a\" roman)])]"_qs},
        {u"\\mathreflectbox{x}"_qs, u"[(reflected "_qs + x + u")]"_qs},
        {u"\\mathchoice{a}{b}{c}{d}"_qs,
         u"[(choice [[(char \"𝑎\" ord)] [(char \"𝑏\" ord)] [(char \"𝑐\" ord)] [(char \"𝑑\" ord)]])]"_qs},
        {u"\\phase{x}"_qs, u"[(phase "_qs + x + u")]"_qs},
        {u"\\angl{x}"_qs, u"[(actuarialAngle "_qs + x + u")]"_qs},
        {u"\\angln"_qs, u"[(actuarialAngle [(char \"𝑛\" ord)])]"_qs},
    });
}

// An unknown colour name must never lose the content: the color part is dropped and the argument
// remains.
TEST(CommandSet, ColourCommands)
{
    // For \fcolorbox an unknown fill still leaves the frame, as a boxed node. Named colours need
    // not be pure: yellow is 230/255 = 0.901961 red and 199/255 = 0.780392 green. Channels are
    // printed as fractions of one.
    expectTrees({
        {u"\\textcolor{blue}{x}"_qs, u"[(color rgba(0 0 1 1) [(char \"𝑥\" ord)])]"_qs},
        {u"\\textcolor{nope}{x}"_qs, u"[(group ord [(char \"𝑥\" ord)])]"_qs},
        {u"\\colorbox{yellow}{a}"_qs, u"[(colorBox rgba(0.901961 0.780392 0 1) [(text \"a\" roman)])]"_qs},
        {u"\\colorbox{nope}{a}"_qs, u"[(group ord [(text \"a\" roman)])]"_qs},
        {u"\\fcolorbox{red}{white}{a}"_qs,
         u"[(framedColorBox rgba(1 0 0 1) rgba(1 1 1 1) [(text \"a\" roman)])]"_qs},
        {u"\\fcolorbox{red}{nope}{a}"_qs, u"[(boxed [(text \"a\" roman)])]"_qs},
        // In argument position \color reads nothing; its braces are an ordinary group.
        {u"x^\\color{r}"_qs, u"[(scripts (char \"𝑥\" ord) sup=[]) (group ord [(char \"𝑟\" ord)])]"_qs},
    });
}

// Lengths are turned into em at parse time, so these numbers pin the conversion, the default units
// and the bounds.
TEST(CommandSet, SpacesAndRules)
{
    // A point is a tenth of an em, so 3pt gives 0.3. A bare number takes the unit of its command:
    // \mkern 18 counts mu and gives 1, \kern2 counts points and gives 0.2. A rule prints width,
    // height and raise; its width is held between 0 and 20, so 30em becomes 20 and -2em becomes 0,
    // while the raise may be negative.
    expectTrees({
        {u"\\hspace{1em}"_qs, u"[(space 1)]"_qs},
        {u"\\hspace*{2em}"_qs, u"[(space 2)]"_qs},
        {u"\\mkern18mu"_qs, u"[(space 1)]"_qs},
        {u"\\mkern 18"_qs, u"[(space 1)]"_qs},
        {u"\\kern2"_qs, u"[(space 0.2)]"_qs},
        {u"\\kern-1.5em x"_qs, u"[(space -1.5) (char \"𝑥\" ord)]"_qs},
        {u"\\hspace{x}"_qs, u"[(space 0)]"_qs},
        {u"\\rule{30em}{1em}"_qs, u"[(rule 20 1 0)]"_qs},
        {u"\\rule[-1em]{2em}{3pt}"_qs, u"[(rule 2 0.3 -1)]"_qs},
        {u"\\rule{-2em}{x}"_qs, u"[(rule 0 0 0)]"_qs},
    });
}

TEST(CommandSet, TextLiteralsAndLogos)
{
    // Hex 41, decimal 65 and octal 101 are all code 65, which then becomes an italic A like a
    // typed one. Codes that name no character give no node: 55357 is a surrogate and hex 110000
    // lies past the last Unicode code point. An unclosed \verb runs to the end of the source.
    expectTrees({
        {u"\\verb|a b|"_qs, u"[(text \"a b\" mono)]"_qs},
        {u"\\verb"_qs, u"[]"_qs},
        {u"\\verb!a"_qs, u"[(text \"a\" mono)]"_qs},
        {u"\\url{a%b}"_qs, u"[(text \"a%b\" mono)]"_qs},
        {u"\\href{https://example.com}{y}"_qs, u"[(group ord [(char \"𝑦\" ord)])]"_qs},
        {u"\\htmlClass{c}{x}"_qs, u"[(group ord [(char \"𝑥\" ord)])]"_qs},
        {u"\\char\"41 \\char65 \\char'101"_qs, u"[(char \"𝐴\" ord) (char \"𝐴\" ord) (char \"𝐴\" ord)]"_qs},
        {u"\\char`\\%"_qs, u"[(char \"%\" ord)]"_qs},
        {u"\\char`+"_qs, u"[(char \"+\" bin)]"_qs},
        {u"\\char55357 \\char0 \\char\"110000 \\char"_qs, u"[]"_qs},
        {u"\\TeX"_qs,
         u"[(group ord [(text \"T\" roman) (space -0.1667) (raised -0.2155 [(text \"E\" roman)]) (space -0.125) "
         "(text \"X\" roman)])]"_qs},
        {u"\\KaTeX"_qs,
         u"[(group ord [(text \"K\" roman) (space -0.17) (raised 0.205 [(sized 0.7 [(text \"A\" roman)])]) "
         "(space -0.15) (text \"T\" roman) (space -0.1667) (raised -0.2155 [(text \"E\" roman)]) (space -0.125) "
         "(text \"X\" roman)])]"_qs},
    });
}

// In text mode neighbouring characters join into one run, and a new run starts where the font
// changes or math comes between.
TEST(CommandSet, TextModeArguments)
{
    // An unknown command vanishes here, whereas in math it leaves an error node. Braces inside the
    // argument only group, so a{b}c is the single run abc.
    expectTrees({
        {u"\\text{a $b$ \\textbf{c}}"_qs,
         u"[(text \"a \" roman) (group ord [(char \"𝑏\" ord)]) (text \" \" roman) (text \"c\" bold)]"_qs},
        // The name reader takes the blank after a command name.
        {u"\\text{x\\alpha y}"_qs, u"[(text \"xαy\" roman)]"_qs},
        {u"\\text{\\foo}"_qs, u"[]"_qs},
        {u"\\text{a~b}"_qs, u"[(text \"a\\u{00A0}b\" roman)]"_qs},
        {u"\\text{50\\%}"_qs, u"[(text \"50%\" roman)]"_qs},
        {u"\\text{a\\ b\\quad c\\textbackslash}"_qs, u"[(text \"a b c\\\\\" roman)]"_qs},
        {u"\\textit{a{b}c}"_qs, u"[(text \"abc\" italic)]"_qs},
        {u"\\text x"_qs, u"[(text \"x\" roman)]"_qs},
        {u"\\texttt{a"_qs, u"[(text \"a\" mono)]"_qs},
        // Math that fails inside text is left out, and the formula goes on.
        {u"\\text{a $\\def\\x{\\x}\\x$}b"_qs, u"[(text \"a \" roman) (group ord [(char \"𝑏\" ord)])]"_qs},
    });
}

// \not prefers a ready-made negated character and otherwise wraps the next item in a negated node.
TEST(CommandSet, Negation)
{
    // \not takes just the next token, not a group: in \not{=} the brace itself is negated and "="
    // follows untouched. At the end of the source there is nothing to negate and no node appears.
    expectTrees({
        {u"\\not="_qs, u"[(char \"≠\" rel)]"_qs},
        {u"\\not\\in"_qs, u"[(char \"∉\" rel)]"_qs},
        {u"\\not\\foo"_qs, u"[(negated (error \"\\\\foo\"))]"_qs},
        {u"\\not a"_qs, u"[(negated (char \"𝑎\" ord))]"_qs},
        {u"\\not{=}"_qs, u"[(negated (char \"{\" open)) (char \"=\" rel)]"_qs},
        {u"\\not"_qs, u"[]"_qs},
        {u"\\ngeqq"_qs, u"[(negated (char \"≧\" rel))]"_qs},
        {u"\\nsupseteqq"_qs, u"[(negated (char \"⫆\" rel))]"_qs},
    });
}

// Commands with no visible result must still consume their arguments, or the label and reference
// names would show up as letters.
TEST(CommandSet, StructureReferencesAndIgnoredNames)
{
    // \substack keeps the empty row after a closing row end, unlike the environments, which drop
    // it. Without braces it builds no table and x stays an ordinary character. A stray \end takes
    // its name along and parsing goes on.
    expectTrees({
        {u"x\\label{eq} \\ref{a} \\eqref{b} \\hypertarget{c}"_qs, u"[(char \"𝑥\" ord)]"_qs},
        {u"\\relax x \\nonumber \\allowbreak \\protect"_qs, u"[(char \"𝑥\" ord)]"_qs},
        {u"x^\\limits"_qs, u"[(scripts (char \"𝑥\" ord) sup=[])]"_qs},
        {u"\\end{foo} x"_qs, u"[(char \"𝑥\" ord)]"_qs},
        {u"\\substack{a\\\\b}"_qs,
         u"[(table [[[(char \"𝑎\" ord)]] [[(char \"𝑏\" ord)]]] align=[center] pairs=false style=script "
         "columnGap=1 rowGap=-0.2 stretch=1 columnLines=[] rowLines=[])]"_qs},
        {u"\\substack{a\\\\}"_qs,
         u"[(table [[[(char \"𝑎\" ord)]] [[]]] align=[center] pairs=false style=script "
         "columnGap=1 rowGap=-0.2 stretch=1 columnLines=[] rowLines=[])]"_qs},
        {u"\\substack x"_qs, u"[(char \"𝑥\" ord)]"_qs},
    });
}

// The tag is returned beside the nodes, and an absent tag is nullopt, not an empty string.
TEST(CommandSet, TagsReachTheFormula)
{
    // One macro store serves all the calls, which is harmless because none of these sources
    // defines a macro.
    MathMacros page;
    // \tag adds the parentheses itself and \tag* leaves them out. With two tags in one formula the
    // later one wins.
    EXPECT_EQ(parseFormula(u"x \\tag{1}"_qs, page).tag, u"(1)"_qs);
    EXPECT_EQ(parseFormula(u"x \\tag*{A}"_qs, page).tag, u"A"_qs);
    EXPECT_EQ(parseFormula(u"\\tag{1} x \\tag{2}"_qs, page).tag, u"(2)"_qs);
    EXPECT_EQ(parseFormula(u"x"_qs, page).tag, std::nullopt);
    // A tag inside a piece of a diagram belongs to the piece's own parse and is lost.
    EXPECT_EQ(parseFormula(u"\\begin{CD} A \\tag{3} \\end{CD}"_qs, page).tag, std::nullopt);
}
