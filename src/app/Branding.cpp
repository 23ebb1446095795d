#include "app/Branding.h"

#include <array>

namespace kvor::app {

using namespace core;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kGrey = 0x808080;
constexpr std::uint32_t kBlue = 0x0080FF;

// The firms behind variants 1 to 3 are fictitious: reserved telephone numbers and domains.
const std::array<BrandingVariant, 4> kVariants = {{
    {kWhite, kGrey, "", 0, 0, {}, {}, {30, 25, 18}, {175, 30, 12}},
    {kWhite,
     kBlack,
     "logo_dravon.bmp",
     700,
     10,
     {BrandingPlace{585, 10, 12}, BrandingPlace{549, 26, 12}, BrandingPlace{622, 41, 12}},
     {"DRAVON Sensor Systems", "Tel. +1 555 0100", "www.dravon.example"},
     {30, 25, 18},
     {175, 30, 12}},
    {kBlue,
     kWhite,
     "logo_pellim.bmp",
     300,
     10,
     {BrandingPlace{15, 10, 11}, BrandingPlace{15, 25, 11}, BrandingPlace{15, 40, 11}},
     {"PELLIM Optical Sensors", "Tel. +1 555 0142", "www.pellim.example"},
     {300, 35, 18},
     {450, 42, 11}},
    {kWhite,
     kGrey,
     "logo_quorra.bmp",
     680,
     7,
     {BrandingPlace{15, 14, 11}, BrandingPlace{15, 30, 11}, BrandingPlace{15, 44, 11}},
     {"QUORRA Measurement", "Tel. +1 555 0173", "www.quorra.example"},
     {270, 38, 18},
     {400, 44, 12}},
}};

// The variant's look, or null for a number other than 0 to 3.
const BrandingVariant* FindBrandingVariant(int variant) {
    if (variant < 0 || variant >= static_cast<int>(kVariants.size())) return nullptr;
    return &kVariants[static_cast<std::size_t>(variant)];
}

// One text line on the panel, with the build text as its tooltip.
void AddBrandingText(UiPort& ui, const IdentityTexts& ids, std::uint32_t background,
                     std::uint32_t colour, std::string_view text, const BrandingPlace& place) {
    ui.AddBrandingText({background, colour, std::string(text), place.left, place.top, place.size,
                        ids.buildText.Str()});
}

}  // namespace

std::string_view FirmText(int variant, int line) {
    if (variant < 1 || variant > 3 || line < 0 || line > 2) return {};
    return kVariants[static_cast<std::size_t>(variant)].firmText[line];
}

void ShowBranding(UiPort& ui, const IdentityTexts& ids, int variant) {
    const BrandingVariant* v = FindBrandingVariant(variant);
    if (v == nullptr) return;
    ui.SetBrandingColour(v->areaColour);
    ui.ShowLogo(v->logoFile, v->logoLeft, v->logoTop);
    for (int line = 0; line < 3; ++line) {
        if (v->firm[line])
            AddBrandingText(ui, ids, v->areaColour, v->textColour, v->firmText[line],
                            *v->firm[line]);
    }
    // Copies of the texts as they stand: a later firmware version does not change them.
    AddBrandingText(ui, ids, v->areaColour, v->textColour, ids.programTitle.View(), v->title);
    AddBrandingText(ui, ids, v->areaColour, v->textColour, ids.versionText.View(), v->version);
}

}  // namespace kvor::app
