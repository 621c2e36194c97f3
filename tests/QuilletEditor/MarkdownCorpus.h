#pragma once

// Markdown pages for the property tests: pages generated from a grammar of
// Markdown constructs (deterministic for a seed), and the real Markdown files
// of corpus/ in the source tree (its README says where each came from).

#include <QString>

#include <vector>

namespace verrin::test {

struct CorpusPage {
    QString name;
    QString text;
};

std::vector<CorpusPage> generatedPages(int count, unsigned seed);

// Every corpus/*.md but its README, by name.
const std::vector<CorpusPage>& corpusFiles();

// Both.
std::vector<CorpusPage> corpus();

}  // namespace verrin::test
