#pragma once
// One fuzz target: KVOR_FUZZ_TARGET(name) { ... } is the body that takes the input bytes
// `data` and `size`. Built with libFuzzer it is the program's entry point; in the normal
// build it is registered by name, and the replay test runs every stored input through it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvor::fuzz {

using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    std::string name;
    TargetFunction run;
};

// Every target of the program, in no particular order.
inline std::vector<Target>& Targets() {
    static std::vector<Target> targets;
    return targets;
}

inline bool Register(const char* name, TargetFunction run) {
    Targets().push_back({name, run});
    return true;
}

// A property the target checks has failed: stop here so the input is kept as a finding.
[[noreturn]] inline void Fail() { __builtin_trap(); }

}  // namespace kvor::fuzz

#if defined(KVOR_FUZZ_REPLAY)
#define KVOR_FUZZ_TARGET(name)                                               \
    static int name##FuzzTarget(const std::uint8_t* data, std::size_t size); \
    [[maybe_unused]] static const bool name##FuzzRegistered =                \
        kvor::fuzz::Register(#name, name##FuzzTarget);                       \
    static int name##FuzzTarget(const std::uint8_t* data, std::size_t size)
#else
#define KVOR_FUZZ_TARGET(name) \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif
