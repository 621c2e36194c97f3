#pragma once

// 200 formulas of the kinds real pages hold (inline variables, fractions,
// sums and integrals, matrices, aligned equations, with a few page macros),
// in the order of one page: the first defines the macros later ones use.

#include "math/MathMacros.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

namespace verrin::bench {

inline const std::vector<QString>& formulas()
{
    static const std::vector<QString> list = [] {
        const QString kinds[] = {
            u"x"_qs,
            u"n"_qs,
            u"x_i"_qs,
            u"a^2 + b^2 = c^2"_qs,
            u"f(x) = x^2"_qs,
            u"\\alpha + \\beta"_qs,
            u"\\frac{a}{b}"_qs,
            u"\\frac{1}{2}\\pi r^2"_qs,
            u"\\frac{\\partial f}{\\partial x}"_qs,
            u"\\dfrac{n(n+1)}{2}"_qs,
            u"\\sum_{i=1}^{n} i^2"_qs,
            u"\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}"_qs,
            u"\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1"_qs,
            u"\\prod_{p \\text{ prime}} \\frac{1}{1 - p^{-s}}"_qs,
            u"\\binom{n}{k} = \\frac{n!}{k!(n-k)!}"_qs,
            u"\\left( \\sum_{k=0}^{\\infty} a_k x^k \\right)^2"_qs,
            u"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}"_qs,
            u"\\begin{bmatrix} 1 & 0 & 0 \\\\ 0 & 1 & 0 \\\\ 0 & 0 & 1 \\end{bmatrix}"_qs,
            u"\\det \\begin{vmatrix} a_{11} & a_{12} \\\\ a_{21} & a_{22} \\end{vmatrix}"_qs,
            u"\\begin{aligned} (a+b)^2 &= a^2 + 2ab + b^2 \\\\ &\\ge 4ab \\end{aligned}"_qs,
            u"\\begin{cases} 1 & x \\ge 0 \\\\ 0 & \\text{otherwise} \\end{cases}"_qs,
            u"\\mathbb{E}[X] = \\sum_x x \\, P(X = x)"_qs,
            u"\\nabla \\cdot \\mathbf{E} = \\frac{\\rho}{\\varepsilon_0}"_qs,
            u"\\|v\\|_2 = \\sqrt{v_1^2 + \\cdots + v_n^2}"_qs,
            u"e^{i\\pi} + 1 = 0"_qs,
            u"\\R^n"_qs,
            u"\\norm{x - y}"_qs,
            u"\\hat{\\theta} = \\arg\\max_\\theta L(\\theta)"_qs,
            u"O(n \\log n)"_qs,
            u"\\overline{z} \\cdot z = |z|^2"_qs,
        };
        std::vector<QString> all{u"\\def\\R{\\mathbb{R}}\\newcommand{\\norm}[1]{\\lVert #1 \\rVert}"_qs};
        for (int k = 0; all.size() < 200; ++k)
            all.push_back(kinds[k % std::size(kinds)]);
        return all;
    }();
    return list;
}

// Runs `each` on every formula of the page, in order, as often as the
// benchmark asks, each round with fresh page macros, and gives the median
// time per formula in microseconds.
template <class Each> double medianMicroseconds(benchmark::State& state, Each each)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<QString>& list = formulas();
    std::vector<Clock::duration> spent(list.size());
    for (auto _ : state) {
        MathMacros page;
        for (size_t k = 0; k < list.size(); ++k) {
            const auto start = Clock::now();
            each(list[k], page);
            spent[k] += Clock::now() - start;
        }
    }
    std::vector<double> perFormula;
    for (const Clock::duration& total : spent)
        perFormula.push_back(std::chrono::duration<double, std::micro>(total).count() / double(state.iterations()));
    std::nth_element(perFormula.begin(), perFormula.begin() + perFormula.size() / 2, perFormula.end());
    state.SetItemsProcessed(int64_t(state.iterations() * list.size()));
    return perFormula[perFormula.size() / 2];
}

}  // namespace verrin::bench
