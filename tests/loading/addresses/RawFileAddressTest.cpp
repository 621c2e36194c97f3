#include "Verrin/loading/addresses/RawFileAddress.h"

#include <gtest/gtest.h>

using namespace verrin;

TEST(RawFileAddress, FindsTheRawFileOfABlobPage)
{
    const struct {
        const char* page;
        const char* raw;  // nullptr for none
    } cases[] = {
        {"https://github.com/owner/repo/blob/main/docs/README.md?plain=1#intro",
         "https://raw.githubusercontent.com/owner/repo/main/docs/README.md#intro"},
        {"HTTP://WWW.GitHub.com/o/r/blob/v1/notes.TXT", "https://raw.githubusercontent.com/o/r/v1/notes.TXT"},
        {"https://github.com/o/r/blob/main/a.Markdown", "https://raw.githubusercontent.com/o/r/main/a.Markdown"},
        {"https://github.com/o/r/blob/main/a.md/", "https://raw.githubusercontent.com/o/r/main/a.md"},
        {"https://github.com/o/r/blob/main/dir//a%20b.md", "https://raw.githubusercontent.com/o/r/main/dir//a%20b.md"},
        {"https://github.com:443/o/r/blob/main/a.md", nullptr},
        {"https://github.com/o/r/tree/main/a.md", nullptr},
        {"https://github.com/o/r/BLOB/main/a.md", nullptr},
        {"https://github.com/o/r/blob/a.md", nullptr},
        {"https://github.com//r/blob/main/a.md", nullptr},
        {"https://github.com/o/r/blob//a.md", nullptr},
        {"https://github.com/o/r/blob/main/a.py", nullptr},
        {"https://gist.github.com/o/r/blob/main/a.md", nullptr},
        {"https://wwwgithub.com/o/r/blob/main/a.md", nullptr},
        {"ftp://github.com/o/r/blob/main/a.md", nullptr},
        {"//github.com/o/r/blob/main/a.md", nullptr},
        {"/o/r/blob/main/a.md", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.page);
        const std::optional<URL> raw = rawFileAddress(URL::parse(QString::fromUtf8(test.page)).value());
        EXPECT_EQ(raw ? raw->toString() : QString(), QString::fromUtf8(test.raw));
    }
}
