#pragma once

// Names a parameterised test by its case: the `name` of its parameter (a
// word of letters, digits and underscores, unique in its suite), so that a
// test's name says what it tries and stays the same from run to run.

#include <gtest/gtest.h>

#include <string>

namespace verrin::test {

struct ByCaseName {
    template<typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};

}  // namespace verrin::test
