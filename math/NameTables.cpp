/*
 * Maps command names, written without their backslash, to fixed values. Each map is a local
 * static, built once on the first call and then shared by const reference, so pointers that lookup
 * returns into it stay valid. Keys are case-sensitive and must be unique within a map, since only
 * one of two equal keys would be kept.
 */
#include "math/NameTables.h"

namespace verrin::math {

const NameMap<double>& spacingTable()
{
    // TeX divides an em into 18 math units, so 4.0 / 18 is four units and 1.0 / 6 is three. The
    // decimal point matters: 4 / 18 in integers would be 0. Negative widths pull the next item
    // back.
    static const NameMap<double> table{
        {U",", 1.0 / 6},           {U":", 4.0 / 18},          {U">", 4.0 / 18},           {U";", 5.0 / 18},
        {U"!", -1.0 / 6},          {U" ", 0.25},              {U"quad", 1},               {U"qquad", 2},
        {U"enspace", 0.5},         {U"enskip", 0.5},          {U"thinspace", 1.0 / 6},    {U"medspace", 4.0 / 18},
        {U"thickspace", 5.0 / 18}, {U"negthinspace", -1.0 / 6}, {U"negmedspace", -4.0 / 18},
        {U"negthickspace", -5.0 / 18}, {U"space", 0.25},      {U"nobreakspace", 0.25},    {U"\t", 0.25},
        {U"\n", 0.25},
    };
    return table;
}

const NameMap<Style>& styleTable()
{
    static const NameMap<Style> table{
        {U"displaystyle", Style::display},
        {U"textstyle", Style::text},
        {U"scriptstyle", Style::script},
        {U"scriptscriptstyle", Style::scriptScript},
    };
    return table;
}

const NameMap<Alphabet>& alphabetTable()
{
    // Several names may share an alphabet; \pmb gets the same bold as \mathbf.
    static const NameMap<Alphabet> table{
        {U"mathrm", Alphabet::upright},        {U"mathit", Alphabet::italic},
        {U"mathbf", Alphabet::bold},           {U"boldsymbol", Alphabet::boldItalic},
        {U"bm", Alphabet::boldItalic},         {U"mathbfit", Alphabet::boldItalic},
        {U"mathcal", Alphabet::script},        {U"mathscr", Alphabet::script},
        {U"mathfrak", Alphabet::fraktur},      {U"mathbb", Alphabet::doubleStruck},
        {U"mathsf", Alphabet::sansSerif},      {U"mathsfit", Alphabet::sansItalic},
        {U"mathtt", Alphabet::monospace},      {U"mathnormal", Alphabet::math},
        {U"Bbb", Alphabet::doubleStruck},      {U"pmb", Alphabet::bold},
        {U"mathup", Alphabet::upright},        {U"bold", Alphabet::bold},
    };
    return table;
}

const NameMap<Alphabet>& alphabetSwitchTable()
{
    // Bbb is also in alphabetTable, so for a caller using both maps the order of lookup decides
    // which meaning wins.
    static const NameMap<Alphabet> table{
        {U"rm", Alphabet::upright},   {U"it", Alphabet::italic},   {U"mit", Alphabet::italic},
        {U"bf", Alphabet::bold},      {U"cal", Alphabet::script},  {U"sf", Alphabet::sansSerif},
        {U"tt", Alphabet::monospace}, {U"frak", Alphabet::fraktur}, {U"Bbb", Alphabet::doubleStruck},
    };
    return table;
}

const NameMap<TextFont>& textFontTable()
{
    // TextFont has no slanted case, so textsl takes italic. No single name here yields boldItalic.
    static const NameMap<TextFont> table{
        {U"text", TextFont::roman},   {U"textrm", TextFont::roman}, {U"textnormal", TextFont::roman},
        {U"textup", TextFont::roman}, {U"mbox", TextFont::roman},   {U"hbox", TextFont::roman},
        {U"textmd", TextFont::roman}, {U"textbf", TextFont::bold},  {U"textit", TextFont::italic},
        {U"emph", TextFont::italic},  {U"textsl", TextFont::italic}, {U"textsf", TextFont::sans},
        {U"texttt", TextFont::mono},
    };
    return table;
}

const NameMap<Kind>& classTable()
{
    // Every Kind has exactly one name here.
    static const NameMap<Kind> table{
        {U"mathord", Kind::ord},     {U"mathop", Kind::op},       {U"mathbin", Kind::bin},
        {U"mathrel", Kind::rel},     {U"mathopen", Kind::open},   {U"mathclose", Kind::close},
        {U"mathpunct", Kind::punct}, {U"mathinner", Kind::inner},
    };
    return table;
}

const NameMap<int>& bigSizeTable()
{
    // The values stay within the 1...4 that Node::Big::size allows.
    static const NameMap<int> table{{U"big", 1}, {U"Big", 2}, {U"bigg", 3}, {U"Bigg", 4}};
    return table;
}

const NameMap<double>& sizeSwitchTable()
{
    // From large upward each step multiplies by about 1.2: 1.2 * 1.2 = 1.44, and so on to 2.488.
    // At 10 points, \Large gives 14.4.
    static const NameMap<double> table{
        {U"tiny", 0.5},  {U"sixptsize", 0.6}, {U"scriptsize", 0.7}, {U"footnotesize", 0.8},
        {U"small", 0.9}, {U"normalsize", 1},  {U"large", 1.2},      {U"Large", 1.44},
        {U"LARGE", 1.728}, {U"huge", 2.074},  {U"Huge", 2.488},
    };
    return table;
}

}  // namespace verrin::math
