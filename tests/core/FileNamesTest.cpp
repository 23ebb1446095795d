/*
 * Checks, case by case, when WithFilterExtension adds the filter's extension to a path and when it
 * returns the path unchanged.
 */
#include <gtest/gtest.h>

#include "core/FileNames.h"

namespace kvor::core {
namespace {

TEST(FileNames, ASavedNameWithoutExtensionGetsTheFiltersOne) {
    // A trailing dot is not doubled: "mine." with "*.dat" gives "mine.dat". An empty path, a path
    // ending in a slash and the filter "*" add nothing.
    const struct {
        const char* path;
        const char* filter;
        const char* expected;
    } cases[] = {
        {"/home/u/mine", "*.ini", "/home/u/mine.ini"},
        {"/home/u/mine.", "*.dat", "/home/u/mine.dat"},
        {"/home/u.d/RECORD", "*.dat", "/home/u.d/RECORD.dat"},  // a dot in a folder name
        {"C:\\data\\para", "*.ini", "C:\\data\\para.ini"},
        {"/home/u/mine.ini", "*.ini", "/home/u/mine.ini"},
        {"/home/u/mine.txt", "*.ini", "/home/u/mine.txt"},  // the user's own extension stays
        {"", "*.ini", ""},                                  // cancelled
        {"/home/u/mine", "*", "/home/u/mine"},
        {"/home/u/", "*.ini", "/home/u/"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(WithFilterExtension(k.path, k.filter), k.expected) << k.path;
}

}  // namespace
}  // namespace kvor::core
