#pragma once
#include "core/FixedText.h"

namespace kvor::core {

// The one status or error message of the moment. A single message is at most 71
// characters, but the link appends its line-error texts and many reports append a line
// feed, so the buffer has room for twice that: a complete report with all its error bits
// and its line feed is never cut. Anything beyond 143 characters is cut.
inline constexpr std::size_t kStatusTextSize = 144;
using StatusText = FixedText<kStatusTextSize>;

// Identity texts of 72 bytes: at most 71 characters.
using Text72 = FixedText<72>;

struct IdentityTexts {
    Text72 versionText{"V4.1"};
    Text72 programTitle{"K-VOR-MX-Scope"};
    Text72 buildText{"Build: V4.1.0  17/Jun/2015"};
};

inline constexpr const char* kMainPanelTitle = "K-VOR-MX-Series CONTROL-PANEL";

}  // namespace kvor::core
