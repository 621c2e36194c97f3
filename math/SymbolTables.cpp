/*
 * Keeps the symbols, operators, accents, delimiters and colours known by name, and turns them into
 * lookup tables. Most of the data is text in which names and values alternate; words() splits it
 * at blanks and readSymbolPairs() pairs the pieces by position alone. Each table is built inside
 * its accessor on the first call, kept in a static and handed out by const reference. The symbol
 * lists are read in two directions: symbolTable() goes from a name to its character and kind,
 * characterKinds() from a character to its kind. Where a key occurs twice the later entry wins, so
 * the order of the lists matters.
 */
#include "math/SymbolTables.h"

#include "base/UnicodeText.h"

namespace verrin::math {

namespace {

// The symbol commands as name and text pairs, one text per atom kind.

// Ordinary symbols (199 pairs)
constexpr NameView ordinarySymbols =
    U"alpha α beta β gamma γ delta δ epsilon ϵ varepsilon ε zeta ζ eta η theta θ vartheta ϑ iota ι kappa κ "
    U"varkappa ϰ lambda λ mu μ nu ν xi ξ omicron ο pi π varpi ϖ rho ρ varrho ϱ sigma σ varsigma ς tau τ "
    U"upsilon υ phi ϕ varphi φ chi χ psi ψ omega ω digamma ϝ Alpha Α Beta Β Gamma Γ Delta Δ Epsilon Ε "
    U"Zeta Ζ Eta Η Theta Θ Iota Ι Kappa Κ Lambda Λ Mu Μ Nu Ν Xi Ξ Omicron Ο Pi Π Rho Ρ Sigma Σ Tau Τ "
    U"Upsilon Υ Phi Φ Chi Χ Psi Ψ Omega Ω varGamma 𝛤 varDelta 𝛥 varTheta 𝛩 varLambda 𝛬 varXi 𝛯 varPi 𝛱 "
    U"varSigma 𝛴 varUpsilon 𝛶 varPhi 𝛷 varPsi 𝛹 varOmega 𝛺 aleph ℵ beth ℶ gimel ℷ daleth ℸ infty ∞ "
    U"partial 𝜕 nabla ∇ forall ∀ exists ∃ nexists ∄ emptyset ∅ varnothing ⌀ neg ¬ lnot ¬ hbar ℏ hslash ℏ "
    U"ell ℓ wp ℘ Re ℜ Im ℑ imath 𝚤 jmath 𝚥 prime ′ backprime ‵ angle ∠ measuredangle ∡ sphericalangle ∢ "
    U"triangle △ triangledown ▽ square □ Box □ blacksquare ■ Diamond ◇ lozenge ◊ blacklozenge ⧫ bigstar ★ "
    U"clubsuit ♣ diamondsuit ♢ heartsuit ♡ spadesuit ♠ flat ♭ natural ♮ sharp ♯ top ⊤ bot ⊥ vdots ⋮ surd √ "
    U"mho ℧ eth ð Bbbk 𝕜 complement ∁ degree ° checkmark ✓ S § P ¶ copyright © pounds £ yen ¥ euro € "
    U"circledR ® circledS Ⓢ diagup ╱ diagdown ╲ backslash ∖ vert | Vert ‖ | ‖ % % $ $ # # & & _ _ N ℕ Z ℤ "
    U"Q ℚ R ℝ C ℂ natnums ℕ reals ℝ cents ¢ maltese ✠ blacktriangle ▴ blacktriangledown ▾ vartriangle △ "
    U"smallsetminus ∖ textbackslash \\ ldots … dots … dotso … dotsc … mathellipsis … iddots ⋰ ddots ⋱ aa å "
    U"AA Å angstrom Å ae æ AE Æ o ø O Ø oe œ OE Œ ss ß cc ç CC Ç lbar ƛ upquote ' alef ℵ alefsym ℵ bull • "
    U"clubs ♣ diamonds ♢ hearts ♡ spades ♠ cnums ℂ Complex ℂ Dagger ‡ empty ∅ exist ∃ image ℑ infin ∞ "
    U"real ℜ Reals ℝ thetasym ϑ weierp ℘ Finv Ⅎ Game ⅁ mathsterling £ lq ‘ rq ’ minuso ⦵ textregistered ® ";

// Centred dots, inner (4 pairs)
constexpr NameView centredDots =
    U"cdots ⋯ dotsb ⋯ dotsm ⋯ dotsi ⋯ ";

// Opening symbols (16 pairs)
constexpr NameView openingSymbols =
    U"{ { lbrace { lparen ( langle ⟨ lang ⟨ lBrace ⦃ lfloor ⌊ lceil ⌈ lvert | lVert ‖ lbrack [ llbracket ⟦ "
    U"lgroup ⟮ lmoustache ⎰ ulcorner ⌜ llcorner ⌞ ";

// Closing symbols (16 pairs)
constexpr NameView closingSymbols =
    U"} } rbrace } rparen ) rangle ⟩ rang ⟩ rBrace ⦄ rfloor ⌋ rceil ⌉ rvert | rVert ‖ rbrack ] rrbracket ⟧ "
    U"rgroup ⟯ rmoustache ⎱ urcorner ⌝ lrcorner ⌟ ";

// Punctuation (3 pairs)
constexpr NameView punctuation =
    U"colon : ldotp . cdotp · ";

// Binary operators (69 pairs)
constexpr NameView binaryOperators =
    U"pm ± mp ∓ times × div ÷ cdot ⋅ centerdot ⋅ ast ∗ star ⋆ circ ∘ bullet ∙ oplus ⊕ ominus ⊖ otimes ⊗ "
    U"oslash ⊘ odot ⊙ circledcirc ⊚ circledast ⊛ circleddash ⊝ boxplus ⊞ boxminus ⊟ boxtimes ⊠ boxdot ⊡ "
    U"cap ∩ cup ∪ Cap ⋒ Cup ⋓ doublecap ⋒ doublecup ⋓ uplus ⊎ sqcap ⊓ sqcup ⊔ wedge ∧ land ∧ vee ∨ lor ∨ "
    U"setminus ∖ wr ≀ amalg ⨿ bigcirc ◯ bigtriangleup △ bigtriangledown ▽ triangleleft ◁ triangleright ▷ "
    U"lhd ⊲ rhd ⊳ unlhd ⊴ unrhd ⊵ dagger † ddagger ‡ dag † ddag ‡ diamond ⋄ divideontimes ⋇ ltimes ⋉ "
    U"rtimes ⋊ leftthreetimes ⋋ rightthreetimes ⋌ curlywedge ⋏ curlyvee ⋎ barwedge ⊼ veebar ⊻ "
    U"doublebarwedge ⩞ dotplus ∔ intercal ⊺ gtrdot ⋗ lessdot ⋖ And & plusmn ± sdot ⋅ ";

// Relations and arrows (293 pairs)
constexpr NameView relations =
    U"leq ≤ le ≤ geq ≥ ge ≥ neq ≠ ne ≠ equiv ≡ approx ≈ approxeq ≊ sim ∼ simeq ≃ cong ≅ ncong ≇ propto ∝ "
    U"varpropto ∝ prec ≺ succ ≻ preceq ⪯ succeq ⪰ preccurlyeq ≼ succcurlyeq ≽ ll ≪ gg ≫ lll ⋘ ggg ⋙ "
    U"llless ⋘ gggtr ⋙ subset ⊂ supset ⊃ subseteq ⊆ supseteq ⊇ subsetneq ⊊ supsetneq ⊋ nsubseteq ⊈ "
    U"nsupseteq ⊉ subseteqq ⫅ supseteqq ⫆ Subset ⋐ Supset ⋑ sqsubset ⊏ sqsupset ⊐ sqsubseteq ⊑ "
    U"sqsupseteq ⊒ in ∈ ni ∋ owns ∋ notin ∉ notni ∌ vdash ⊢ dashv ⊣ models ⊨ vDash ⊨ Vdash ⊩ Vvdash ⊪ "
    U"nvdash ⊬ nvDash ⊭ nVdash ⊮ nVDash ⊯ mid ∣ nmid ∤ parallel ∥ nparallel ∦ shortmid ∣ shortparallel ∥ "
    U"nshortmid ∤ nshortparallel ∦ perp ⟂ asymp ≍ doteq ≐ doteqdot ≑ Doteq ≑ bowtie ⋈ Join ⋈ smile ⌣ "
    U"frown ⌢ smallsmile ⌣ smallfrown ⌢ lt < gt > nless ≮ ngtr ≯ nleq ≰ ngeq ≱ lneq ⪇ gneq ⪈ lneqq ≨ "
    U"gneqq ≩ leqq ≦ geqq ≧ leqslant ⩽ geqslant ⩾ eqslantless ⪕ eqslantgtr ⪖ lesssim ≲ gtrsim ≳ "
    U"lessapprox ⪅ gtrapprox ⪆ lessgtr ≶ gtrless ≷ lesseqgtr ⋚ gtreqless ⋛ nsim ≁ backsim ∽ backsimeq ⋍ "
    U"triangleq ≜ eqcirc ≖ circeq ≗ bumpeq ≏ Bumpeq ≎ coloneqq ≔ coloneq ≔ eqqcolon ≕ eqcolon ≕ Coloneqq ⩴ "
    U"risingdotseq ≓ fallingdotseq ≒ thicksim ∼ thickapprox ≈ between ≬ pitchfork ⋔ therefore ∴ because ∵ "
    U"vartriangleleft ⊲ vartriangleright ⊳ trianglelefteq ⊴ trianglerighteq ⊵ ntriangleleft ⋪ "
    U"ntriangleright ⋫ ntrianglelefteq ⋬ ntrianglerighteq ⋭ nprec ⊀ nsucc ⊁ precsim ≾ succsim ≿ "
    U"precapprox ⪷ succapprox ⪸ npreceq ⋠ nsucceq ⋡ isin ∈ eqsim ≂ multimap ⊸ leftarrow ← rightarrow → "
    U"gets ← to → uparrow ↑ downarrow ↓ updownarrow ↕ leftrightarrow ↔ Leftarrow ⇐ Rightarrow ⇒ Uparrow ⇑ "
    U"Downarrow ⇓ Updownarrow ⇕ Leftrightarrow ⇔ longleftarrow ⟵ longrightarrow ⟶ longleftrightarrow ⟷ "
    U"Longleftarrow ⟸ Longrightarrow ⟹ Longleftrightarrow ⟺ implies ⟹ impliedby ⟸ iff ⟺ mapsto ↦ "
    U"longmapsto ⟼ mapsfrom ↤ hookleftarrow ↩ hookrightarrow ↪ leftharpoonup ↼ leftharpoondown ↽ "
    U"rightharpoonup ⇀ rightharpoondown ⇁ upharpoonleft ↿ upharpoonright ↾ downharpoonleft ⇃ "
    U"downharpoonright ⇂ rightleftharpoons ⇌ leftrightharpoons ⇋ nearrow ↗ searrow ↘ swarrow ↙ nwarrow ↖ "
    U"leadsto ⇝ rightsquigarrow ⇝ leftrightsquigarrow ↭ twoheadrightarrow ↠ twoheadleftarrow ↞ "
    U"rightarrowtail ↣ leftarrowtail ↢ looparrowright ↬ looparrowleft ↫ curvearrowright ↷ curvearrowleft ↶ "
    U"circlearrowright ↻ circlearrowleft ↺ rightrightarrows ⇉ leftleftarrows ⇇ rightleftarrows ⇄ "
    U"leftrightarrows ⇆ upuparrows ⇈ downdownarrows ⇊ Rrightarrow ⇛ Lleftarrow ⇚ Lsh ↰ Rsh ↱ nleftarrow ↚ "
    U"nrightarrow ↛ nLeftarrow ⇍ nRightarrow ⇏ nleftrightarrow ↮ nLeftrightarrow ⇎ dashrightarrow ⇢ "
    U"dashleftarrow ⇠ restriction ↾ lnsim ⋦ gnsim ⋧ lnapprox ⪉ gnapprox ⪊ nleqslant ≰ ngeqslant ≱ nni ∌ "
    U"nsqsubseteq ⋢ nsqsupseteq ⋣ precnsim ⋨ succnsim ⋩ precnapprox ⪹ succnapprox ⪺ precneqq ⪵ succneqq ⪶ "
    U"subsetneqq ⫋ supsetneqq ⫌ varsubsetneq ⊊ varsupsetneq ⊋ varsubsetneqq ⫋ varsupsetneqq ⫌ larr ← "
    U"Larr ⇐ lArr ⇐ rarr → Rarr ⇒ rArr ⇒ harr ↔ Harr ⇔ hArr ⇔ lrarr ↔ Lrarr ⇔ lrArr ⇔ uarr ↑ Uarr ⇑ uArr ⇑ "
    U"darr ↓ Darr ⇓ dArr ⇓ sub ⊂ sube ⊆ supe ⊇ backepsilon ϶ blacktriangleleft ◀ blacktriangleright ▶ "
    U"curlyeqprec ⋞ curlyeqsucc ⋟ gtreqqless ⪌ lesseqqgtr ⪋ gvertneqq ≩ lvertneqq ≨ origof ⊶ imageof ⊷ "
    U"ratio ∶ vcentcolon ∶ dblcolon ∷ coloncolon ∷ colonequals ≔ equalscolon ≕ Colonapprox ∷≈ "
    U"colonapprox ∶≈ approxcolon ≈∶ approxcoloncolon ≈∷ coloncolonapprox ∷≈ coloncolonequals ⩴ "
    U"coloncolonminus ∷− coloncolonsim ∷∼ Coloneq ∷− colonminus ∶− Colonsim ∷∼ colonsim ∶∼ Eqcolon −∷ "
    U"Eqqcolon =∷ equalscoloncolon =∷ minuscolon −∶ minuscoloncolon −∷ simcolon ∼∶ simcoloncolon ∼∷ ";

// Big operators, whose limits the layout decides by style, then the integrals,
// whose limits go at the side.
constexpr NameView bigOperators = U"sum ∑ prod ∏ coprod ∐ bigcap ⋂ bigcup ⋃ bigsqcup ⨆ bigvee ⋁ bigwedge ⋀ bigodot ⨀ "
                                  U"bigoplus ⨁ bigotimes ⨂ biguplus ⨄";
// Kept apart from the other big operators for two reasons: bigOperatorTable() gives them another
// limits setting, and integralCharacters() collects their characters.
constexpr NameView integrals = U"int ∫ intop ∫ smallint ∫ iint ∬ iiint ∭ iiiint ⨌ oint ∮ oiint ∯ oiiint ∰ "
                               U"varointclockwise ∲ ointctrclockwise ∳ intclockwise ∱";

// Names only, without a second piece, so this is read by wordSet() and not as pairs. Adjacent
// literals are joined with nothing between them, so each line but the last must end in a space;
// without it "sgn" and "arccot" would become one word.
constexpr NameView functionWords =
    U"arccos arcsin arctan arg cos cosh cot coth csc deg dim exp hom ker lg ln log sec sin sinh tan tanh sgn "
    U"arccot cosec sech csch tg ctg cth sh ch th arcsinh arccosh arctanh arccoth arcsec arccsc arcsech arccsch "
    U"arctg arcctg cotg";
// No name here is also in functionWords, so a name belongs to one of the two sets.
constexpr NameView limitFunctionWords =
    U"det gcd inf lim liminf limsup max min Pr sup injlim projlim lcm argmax argmin plim";

// Names are written without a backslash. Several names may share an arrow: xtofrom and
// xrightleftarrows both give ⇄.
constexpr NameView extensibleArrows =
    U"xrightarrow → xleftarrow ← xleftrightarrow ↔ xRightarrow ⇒ xLeftarrow ⇐ xLeftrightarrow ⇔ xmapsto ↦ "
    U"xhookrightarrow ↪ xhookleftarrow ↩ xrightharpoonup ⇀ xrightharpoondown ⇁ xleftharpoonup ↼ "
    U"xleftharpoondown ↽ xrightleftharpoons ⇌ xleftrightharpoons ⇋ xlongequal = xtwoheadrightarrow ↠ "
    U"xtwoheadleftarrow ↞ xtofrom ⇄ xrightleftarrows ⇄ xrightequilibrium ⇌ xleftequilibrium ⇋";

// Delimiter tokens as written, then named delimiters, which are looked up
// with their backslash.
constexpr NameView fixedDelimiters = U"( ( ) ) [ [ ] ] \\{ { \\} } | | \\| ‖ / / < ⟨ > ⟩ \\lt ⟨ \\gt ⟩ \\backslash ∖";
// delimiterTable() puts the backslash in front of these names, so it must not be written here,
// unlike in the list above.
constexpr NameView namedDelimiters =
    U"lbrace { rbrace } lparen ( rparen ) langle ⟨ rangle ⟩ lfloor ⌊ rfloor ⌋ lceil ⌈ rceil ⌉ vert | lvert | "
    U"rvert | Vert ‖ lVert ‖ rVert ‖ lbrack [ rbrack ] llbracket ⟦ rrbracket ⟧ lgroup ⟮ rgroup ⟯ lmoustache ⎰ "
    U"rmoustache ⎱ uparrow ↑ downarrow ↓ updownarrow ↕ Uparrow ⇑ Downarrow ⇓ Updownarrow ⇕ ulcorner ⌜ "
    U"urcorner ⌝ llcorner ⌞ lrcorner ⌟ mid ∣";

// Here the first piece of a pair is a character and not a name: the relation, then its negated
// form, as in ∈ and ∉. A relation that has no entry is simply not found.
constexpr NameView negations =
    U"= ≠ < ≮ > ≯ ≤ ≰ ≥ ≱ ∈ ∉ ∋ ∌ ⊂ ⊄ ⊃ ⊅ ⊆ ⊈ ⊇ ⊉ ∼ ≁ ≃ ≄ ≅ ≇ ≈ ≉ ≡ ≢ ∣ ∤ ∥ ∦ ⊢ ⊬ ⊨ ⊭ ≺ ⊀ ≻ ⊁ ∃ ∄ ← ↚ → ↛ "
    U"↔ ↮ ⇐ ⇍ ⇒ ⇏ ⇔ ⇎ ≍ ≭ ⊑ ⋢ ⊒ ⋣ ◁ ⋪ ▷ ⋫ ⊴ ⋬ ⊵ ⋭";

// Names must be in lower case, since parseColor() lowercases what it looks up. Values are six
// hexadecimal digits without "#", and colorNames() relies on their being valid.
constexpr NameView namedColors =
    U"black 000000 white FFFFFF red FF0000 green 00A000 blue 0000FF cyan 00B7EB magenta FF00FF yellow E6C700 "
    U"gray 808080 grey 808080 darkgray 404040 lightgray BFBFBF brown 996633 lime 7FD000 olive 808000 "
    U"orange FF8000 pink FF6FA8 purple 8000A0 teal 008080 violet 8000FF navy 000080 maroon 800000 gold D4A017 "
    U"silver A0A0A0 indigo 4B0082 turquoise 30C0C0 royalblue 4169E1 forestgreen 228B22 darkgreen 006400 "
    U"darkred 8B0000 darkblue 00008B crimson DC143C salmon FA8072 coral FF7F50 tomato FF6347 skyblue 5BC0EB "
    U"cornflowerblue 6495ED seagreen 2E8B57 emerald 00A86B goldenrod DAA520 orchid DA70D6 plum 8E4585 "
    U"sepia 704214 tan D2B48C bittersweet C04F17 periwinkle 7977B8 aquamarine 00B5BE cerulean 00A2E3 "
    U"mahogany A9341F mulberry A93C93 rubinered DA1D81 rhodamine EF559F junglegreen 00A99A "
    U"midnightblue 006795 processblue 00B0F0 yellowgreen 8FC73E redorange F26035 redviolet A1246B "
    U"brickred B6321C orangered FF4500";

// One list of pairs with the kind that all its symbols share. The view refers to a string literal,
// which lives as long as the program.
struct SymbolText {
    NameView pairs;
    Kind kind;
};

// In this order; characterKinds visits them the same way, so a text that two
// kinds share gets the later one.
constexpr SymbolText symbolTexts[] = {
    {ordinarySymbols, Kind::ord}, {centredDots, Kind::inner},     {openingSymbols, Kind::open},
    {closingSymbols, Kind::close}, {punctuation, Kind::punct},    {binaryOperators, Kind::bin},
    {relations, Kind::rel},
};

// The separators for words(). Other white space, such as a no-break space, would become part of a
// name or a text.
constexpr bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r';
}

// Splits at runs of blanks, so the spacing in the lists is free and line ends need no special
// care.
std::vector<Name> words(NameView text)
{
    std::vector<Name> result;
    size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && isBlank(text[start]))
            ++start;
        size_t end = start;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        // After trailing blanks, start and end both stand at the end of the text; the test keeps
        // an empty word out of the result.
        if (end > start)
            result.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return result;
}

// A word listed twice is kept once.
NameSet wordSet(NameView text)
{
    const std::vector<Name> list = words(text);
    return NameSet(list.begin(), list.end());
}

// For the tables that need just a text per name. The names stay UTF-32 keys, while the texts
// become QStrings.
NameMap<QString> textMap(NameView pairs)
{
    NameMap<QString> map;
    for (const auto& [key, text] : readSymbolPairs(pairs))
        map.insert_or_assign(key, toQString(text));
    return map;
}

// Accepts both cases and answers -1 for anything else, which hexNumber() takes as failure.
int hexValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

// Fails at the first character that is not a hexadecimal digit. Empty input gives 0, and more than
// eight digits would wrap around in 32 bits; the callers here pass six.
std::optional<quint32> hexNumber(NameView digits)
{
    quint32 value = 0;
    for (const char32_t c : digits) {
        const int digit = hexValue(c);
        if (digit < 0)
            return std::nullopt;
        // Shifts the earlier digits up one place: for "1F" the value goes from 1 to 1 * 16 + 15 =
        // 31.
        value = value * 16 + quint32(digit);
    }
    return value;
}

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; anything above is ignored. Each
// becomes a fraction of 255 with full opacity: FF8000 gives 1, about 0.502, 0 and 1.
RGBA rgb(quint32 value)
{
    return {double((value >> 16) & 0xFF) / 255, double((value >> 8) & 0xFF) / 255, double(value & 0xFF) / 255, 1};
}

}  // namespace

// Pieces 0 and 1 form the first pair, 2 and 3 the second, and so on. Nothing marks where a pair
// starts, so a piece missing in the middle of a list shifts all pairs after it.
std::vector<std::pair<Name, Name>> readSymbolPairs(NameView text)
{
    const std::vector<Name> pieces = words(text);
    std::vector<std::pair<Name, Name>> pairs;
    pairs.reserve(pieces.size() / 2);
    // The test on k + 1 leaves out a last name that has no text.
    for (size_t k = 0; k + 1 < pieces.size(); k += 2)
        pairs.emplace_back(pieces[k], pieces[k + 1]);
    return pairs;
}

// Maps a command name, without its backslash, to its character and kind. The lambda lets the
// static be const although it is filled in a loop.
const NameMap<Symbol>& symbolTable()
{
    static const NameMap<Symbol> table = [] {
        NameMap<Symbol> map;
        for (const SymbolText& symbols : symbolTexts) {
            // A text can be more than one character, as for colonapprox, which gives ∶≈; the
            // Symbol holds it whole.
            for (auto& [name, text] : readSymbolPairs(symbols.pairs))
                map.insert_or_assign(name, Symbol{text, symbols.kind});
        }
        return map;
    }();
    return table;
}

const NameMap<BigOperator>& bigOperatorTable()
{
    static const NameMap<BigOperator> table = [] {
        NameMap<BigOperator> map;
        // An empty second field leaves the place of the limits to the style.
        for (const auto& [name, text] : readSymbolPairs(bigOperators))
            map.insert_or_assign(name, BigOperator{toQString(text), std::nullopt});
        // With false the limits are fixed at the side whatever the style is.
        for (const auto& [name, text] : readSymbolPairs(integrals))
            map.insert_or_assign(name, BigOperator{toQString(text), false});
        return map;
    }();
    return table;
}

// For asking whether a character is an integral, whatever command made it. The names int, intop
// and smallint all give ∫, which the set holds once.
const NameSet& integralCharacters()
{
    static const NameSet set = [] {
        NameSet texts;
        for (const auto& [name, text] : readSymbolPairs(integrals))
            texts.insert(text);
        return texts;
    }();
    return set;
}

// Split once, on the first call; later calls return the same set.
const NameSet& functionNames()
{
    static const NameSet set = wordSet(functionWords);
    return set;
}

const NameSet& limitFunctionNames()
{
    static const NameSet set = wordSet(limitFunctionWords);
    return set;
}

// Maps an accent command to its combining mark and to whether the mark stretches. The plain and
// wide forms share a mark and differ in the flag: hat and widehat are both U+0302.
const NameMap<AccentMark>& accentTable()
{
    static const NameMap<AccentMark> table = [] {
        // QChar holds one UTF-16 unit, so this helper can take only marks from the basic plane, as
        // those below are.
        const auto mark = [](char16_t c, bool stretchy) { return AccentMark{QString(QChar(c)), stretchy}; };
        return NameMap<AccentMark>{
            {U"hat", mark(0x0302, false)},      {U"widehat", mark(0x0302, true)},   {U"check", mark(0x030C, false)},
            {U"widecheck", mark(0x030C, true)}, {U"tilde", mark(0x0303, false)},    {U"widetilde", mark(0x0303, true)},
            {U"acute", mark(0x0301, false)},    {U"grave", mark(0x0300, false)},    {U"dot", mark(0x0307, false)},
            {U"ddot", mark(0x0308, false)},     {U"dddot", mark(0x20DB, false)},    {U"ddddot", mark(0x20DC, false)},
            {U"breve", mark(0x0306, false)},    {U"bar", mark(0x0304, false)},      {U"vec", mark(0x20D7, false)},
            {U"mathring", mark(0x030A, false)}, {U"widebar", mark(0x0305, true)},
        };
    }();
    return table;
}

// Marks that run along the whole width of the body. The flag is true for a mark above and false
// for one below, so overbrace and underbrace differ in both character and flag.
const NameMap<WideMark>& wideAccentTable()
{
    static const NameMap<WideMark> table = [] {
        const auto over = [](char16_t c) { return WideMark{QString(QChar(c)), true}; };
        const auto under = [](char16_t c) { return WideMark{QString(QChar(c)), false}; };
        // Two commands may share a mark: overparen and overgroup are both U+23DC.
        return NameMap<WideMark>{
            {U"overbrace", over(0x23DE)},          {U"underbrace", under(0x23DF)},
            {U"overparen", over(0x23DC)},          {U"underparen", under(0x23DD)},
            {U"overbracket", over(0x23B4)},        {U"underbracket", under(0x23B5)},
            {U"overrightarrow", over(0x2192)},     {U"overleftarrow", over(0x2190)},
            {U"overleftrightarrow", over(0x2194)}, {U"underrightarrow", under(0x2192)},
            {U"underleftarrow", under(0x2190)},    {U"underleftrightarrow", under(0x2194)},
            {U"overrightharpoon", over(0x21C0)},   {U"overleftharpoon", over(0x21BC)},
            {U"Overrightarrow", over(0x21D2)},     {U"overgroup", over(0x23DC)},
            {U"undergroup", under(0x23DD)},        {U"utilde", under(0x0303)},
        };
    }();
    return table;
}

// Looked up by name without a backslash, in contrast to delimiterTable().
const NameMap<QString>& extensibleArrowTable()
{
    static const NameMap<QString> table = textMap(extensibleArrows);
    return table;
}

// The keys are delimiter tokens as they appear in the source, so "(" stands for itself while the
// name lbrace is found as "\lbrace" and not as "lbrace".
const NameMap<QString>& delimiterTable()
{
    static const NameMap<QString> table = [] {
        // Some characters change on the way: "<" used as a delimiter gives ⟨ and not the relation.
        NameMap<QString> map = textMap(fixedDelimiters);
        for (const auto& [name, text] : readSymbolPairs(namedDelimiters))
            map.insert_or_assign(U"\\" + name, toQString(text));
        return map;
    }();
    return table;
}

// The keys are the relation characters themselves, so a command must first be resolved to its
// character.
const NameMap<QString>& negationTable()
{
    static const NameMap<QString> table = textMap(negations);
    return table;
}

// The reverse of symbolTable(): the key is the text and the name is ignored. It is filled in three
// steps, symbols, operators and fixed characters, and a later step overrides an earlier one. Texts
// of several characters get entries too.
const NameMap<Kind>& characterKinds()
{
    static const NameMap<Kind> table = [] {
        NameMap<Kind> map;
        for (const SymbolText& symbols : symbolTexts) {
            // Characters known just as ordinary symbols get no entry, so a lookup that finds
            // nothing has to be expected for them.
            if (symbols.kind == Kind::ord)
                continue;
            // The order of symbolTexts settles shared characters: "|" is opening through lvert and
            // then closing through rvert, so it ends as closing. ⊲ is binary through lhd and ends
            // as a relation through vartriangleleft.
            for (const auto& [name, text] : readSymbolPairs(symbols.pairs))
                map.insert_or_assign(text, symbols.kind);
        }
        for (const NameView operators : {bigOperators, integrals}) {
            for (const auto& [name, text] : readSymbolPairs(operators))
                map.insert_or_assign(text, Kind::op);
        }
        // Characters typed directly, added last because some must override the lists: "." is
        // punctuation through ldotp but ordinary when typed, and ":" is punctuation through colon
        // but a relation here.
        const std::pair<char32_t, Kind> fixed[] = {
            {U'+', Kind::bin},    {U'-', Kind::bin},    {U'*', Kind::bin},     {U'=', Kind::rel},
            {U'<', Kind::rel},    {U'>', Kind::rel},    {U':', Kind::rel},     {U',', Kind::punct},
            {U';', Kind::punct},  {U'!', Kind::close},  {U'?', Kind::close},   {U'(', Kind::open},
            {U'[', Kind::open},   {U')', Kind::close},  {U']', Kind::close},   {U'\u2212', Kind::bin},
            {U'.', Kind::ord},
        };
        // Name(1, c) makes a key of one character, as the map is keyed by strings.
        for (const auto& [c, kind] : fixed)
            map.insert_or_assign(Name(1, c), kind);
        return map;
    }();
    return table;
}

// Maps a colour name to its value as 0xRRGGBB, which rgb() later splits into components.
const NameMap<quint32>& colorNames()
{
    static const NameMap<quint32> table = [] {
        NameMap<quint32> map;
        // hexNumber() is dereferenced without a test, so a colour added to namedColors must have
        // nothing but hexadecimal digits as its value.
        for (const auto& [name, hex] : readSymbolPairs(namedColors))
            map.insert_or_assign(name, *hexNumber(hex));
        return map;
    }();
    return table;
}

// Reads a colour as three or six hexadecimal digits, with or without "#", or else as a name in any
// case. Empty or unknown text gives no colour.
std::optional<RGBA> parseColor(NameView text)
{
    // Spaces and tabs at both ends are cut by narrowing the view, so the caller's text is not
    // touched. Other white space stays and makes the lookup fail.
    while (!text.empty() && (text.front() == U' ' || text.front() == U'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == U' ' || text.back() == U'\t'))
        text.remove_suffix(1);
    NameView code = text;
    if (!code.empty() && code.front() == U'#')
        code.remove_prefix(1);
    Name digits(code);
    // The short form doubles each digit: "f80" becomes "ff8800".
    if (digits.size() == 3)
        digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    // Six characters need not be digits: "orange" fails in hexNumber() and goes on to the names.
    // Since digits are tried first, a new name made up of hexadecimal letters alone, such as
    // "facade", would be read as a code.
    if (digits.size() == 6) {
        if (const std::optional<quint32> value = hexNumber(digits))
            return rgb(*value);
    }
    // The name is taken from `text`, which still has any "#", so "#red" is not accepted as a name.
    const Name lower = toName(lowercased(toQString(text)));
    if (const quint32* value = lookup(colorNames(), lower))
        return rgb(*value);
    return std::nullopt;
}

}  // namespace verrin::math
