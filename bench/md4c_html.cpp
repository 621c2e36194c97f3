// md4c_html FILE: md4c's own HTML renderer over a Markdown file, written to
// standard output. The anchor that bench/parse_process measures verrin-parse
// against: a whole process that reads a page, parses it with md4c and writes
// out every node, with the parser's dialect.

#include "markdown/Md4c.h"

#include <md4c-html.h>

#include <cstdio>
#include <vector>

namespace {

void write(const MD_CHAR* text, MD_SIZE size, void* output)
{
    std::fwrite(text, 1, size, static_cast<FILE*>(output));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: md4c_html FILE\n");
        return 2;
    }
    FILE* input = std::fopen(argv[1], "rb");
    if (!input) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> text;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, input)) > 0;)
        text.insert(text.end(), buffer, buffer + got);
    std::fclose(input);
    return md_html(text.data(), MD_SIZE(text.size()), write, stdout, verrin::md4c::dialectFlags, 0) == 0 ? 0 : 1;
}
