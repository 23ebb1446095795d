// Runs every stored input of each fuzz target through it: the seeds and every finding that
// was fixed. A target that crashes or breaks one of its properties stops the program, after
// naming the input on the error output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTarget.h"

namespace {

namespace fs = std::filesystem;
using kvor::fuzz::Target;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, EveryStoredInputPasses) {
    const Target& target = GetParam();
    const fs::path folder = fs::path(KVOR_FUZZ_CORPUS) / target.name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder << " holds no inputs";
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << folder << " holds no inputs";
    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "%s: %s\n", target.name.c_str(), input.filename().c_str());
        const auto bytes = ReadAll(input);
        target.run(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, ::testing::ValuesIn(kvor::fuzz::Targets()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
