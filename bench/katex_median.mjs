// Prints the median time, in microseconds, that KaTeX's renderToString takes
// per formula over the formulas of a JSON file (an array of strings), each
// rendered `rounds` times after a warm-up, as the anchor of math_layout.
// Usage: node katex_median.mjs KATEX_MODULE_DIR FORMULAS.json [ROUNDS]
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

const [katexDir, file, roundsText] = process.argv.slice(2);
const katex = createRequire(import.meta.url)(katexDir);
const formulas = JSON.parse(readFileSync(file, "utf8"));
const rounds = Number(roundsText ?? 50);
const render = (latex, macros) => katex.renderToString(latex, { throwOnError: false, macros, globalGroup: true });

for (let warm = 0; warm < 5; ++warm) {
  const macros = {};
  for (const latex of formulas) render(latex, macros);
}
const spent = new Array(formulas.length).fill(0);
for (let round = 0; round < rounds; ++round) {
  const macros = {};
  formulas.forEach((latex, k) => {
    const start = performance.now();
    render(latex, macros);
    spent[k] += performance.now() - start;
  });
}
const perFormula = spent.map((total) => (total / rounds) * 1000).sort((a, b) => a - b);
console.log(perFormula[Math.floor(perFormula.length / 2)].toFixed(3));
