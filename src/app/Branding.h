#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/StatusText.h"
#include "core/UiPort.h"

namespace kvor::app {

// A text line of the branding area: where it stands on the panel (pixels) and its height.
struct BrandingPlace {
    int left = 0;
    int top = 0;
    int size = 0;
};

// One of the four looks of the branding area.
struct BrandingVariant {
    std::uint32_t areaColour;
    std::uint32_t textColour;
    const char* logoFile;  // empty: no logo
    int logoLeft, logoTop;
    // The firm's name, telephone number and web address, where they stand and what they
    // read; variant 0 has none.
    std::optional<BrandingPlace> firm[3];
    std::string_view firmText[3];
    BrandingPlace title, version;
};

// The firm lines of variants 1 to 3, in the order name, telephone, web address.
std::string_view FirmText(int variant, int line);

// Sets up the branding area once: colour, logo, firm lines, then the program title and the
// version as they stand now. Any variant other than 0 to 3 does nothing.
void ShowBranding(core::UiPort& ui, const core::IdentityTexts& ids, int variant);

}  // namespace kvor::app
