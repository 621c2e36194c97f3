#pragma once

// Markdown pages for the property tests: pages generated from a grammar of
// Markdown constructs (deterministic for a seed), and the Markdown files that
// this computer's packages ship in /usr/share/doc, read at run time.

#include <QString>

#include <vector>

namespace verrin::test {

struct CorpusPage {
    QString name;
    QString text;
};

std::vector<CorpusPage> generatedPages(int count, unsigned seed);

// Every /usr/share/doc/**/*.md and *.md.gz; empty where there are none.
const std::vector<CorpusPage>& systemMarkdownFiles();

// Both.
std::vector<CorpusPage> corpus();

}  // namespace verrin::test
