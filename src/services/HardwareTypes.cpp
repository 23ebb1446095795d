/*
 * Holds the table of known sensor types and turns a hardware record into a profile of what the
 * window and scaling should take on. A profile is built in layers: it starts from the exposure
 * range in force, takes the matching type row or, for an unknown board, values from the
 * calibration header, and is finished by the settings of the board's group. The group comes last
 * because it depends on the sensor class found before it and may replace the exposure range.
 * Fields no layer sets stay empty, which tells the code applying the profile to leave that control
 * or value alone. Nothing here changes shared state.
 */
#include "services/HardwareTypes.h"

namespace kvor::services {

namespace {

constexpr int kGroup1 = 630101;  // CCD-gain boards, three outputs, trigger modes
constexpr int kGroup2 = 630102;  // speed boards
// Table rows carry only 630103, so GroupOf has to map board 630104 onto it before a row can match.
constexpr int kGroup3 = 630103;  // speed boards with quad speed (630103 and 630104)

// clang-format off
const HardwareType kHardwareTypes[] = {
    {571101, 630101, {"-------- K-VOR-MX-37 --------", "8192 subpixel", "working range = 35mm ... 39mm", "resolution    = +/- 0.5 µm"}, 3, 3, 35, 39, 1, 0, 0x7FFF},
    {571102, 630101, {"------ K-VOR-MX-37-RA -------", "8192 subpixel", "working range = 35mm ... 39mm", "resolution    = +/- 0.5 µm"}, 3, 3, 35, 39, 6, 0, 0x7FFF},
    {571103, 630101, {"-------- K-VOR-MX-55 --------", "8192 subpixel", "working range = 50mm ... 60mm", "resolution    = +/- 1.25 µm"}, 3, 3, 50, 60, 1, 0, 0x7FFF},
    {571104, 630101, {"-------- K-VOR-MX-80 --------", "8192 subpixel", "working range = 70mm ... 90mm", "resolution    = +/- 2.5 µm"}, 3, 3, 70, 95, 1, 0, 0x7FFF},
    {571105, 630101, {"-------- K-VOR-MX-110 --------", "8192 subpixel", "working range = 90mm ... 135mm", "resolution    = +/- 6.5 µm"}, 3, 3, 90, 140, 1, 0, 0x7FFF},
    {571106, 630101, {"-------- K-VOR-MX-135 --------", "8192 subpixel", "working range = 110mm ... 175mm", "resolution    = +/- 8.0 µm"}, 3, 3, 110, 180, 1, 0, 0x7FFF},
    {571107, 630101, {"-------- K-VOR-MX-160 --------", "8192 subpixel", "working range = 125mm ... 205mm", "resolution    = +/- 10.0 µm"}, 2, 2, 125, 210, 1, 0, 0x7FFF},
    {571108, 630101, {"-------- K-VOR-MX-200 --------", "8192 subpixel", "working range = 160mm ... 260mm", "resolution    = +/- 10.0 µm"}, 2, 2, 160, 265, 1, 0, 0x7FFF},
    {571109, 630101, {"-------- K-VOR-MX-275 --------", "8192 subpixel", "working range = 200mm ... 425mm", "resolution    = +/- 30.0 µm"}, 2, 2, 200, 430, 1, 0, 0x7FFF},
    {571110, 630101, {"-------- K-VOR-MX-325 --------", "8192 subpixel", "working range = 230mm ... 460mm", "resolution    = +/- 30.0 µm"}, 2, 2, 220, 480, 1, 0, 0x7FFF},
    {571111, 630101, {"-------- K-VOR-MX-450 --------", "8192 subpixel", "working range = 280mm ... 705mm", "resolution    = +/- 55 µm"}, 1, 1, 280, 720, 1, 0, 0x7FFF},
    {571112, 630101, {"-------- K-VOR-MX-1000 --------", "8192 subpixel", "working range = 450mm ... 1400mm", "resolution    = +/- 150 µm"}, 1, 1, 450, 1450, 1, 0, 0x7FFF},
    {571113, 630101, {"-------- K-VOR-MX-1200-XL-HR ------", "8192-subpixel", "working range = 1000mm ... 1300mm", "resolution    = +/- 40µm"}, 2, 1, 1000, 1350, 7, 0, 0x7FFF},
    {571114, 630102, {"-------- K-VOR-MX-20-CL --------", "4096-subpixel", "working range = 18mm ... 22mm", "resolution    = +/- 1 µm"}, 3, 3, 18, 22, 2, 0, 0x7FFF},
    {571115, 630102, {"-------- K-VOR-MX-38-CL --------", "4096-subpixel", "working range = 30mm ... 50mm", "resolution    = +/- 5 µm"}, 2, 2, 30, 50, 2, 0, 0x7FFF},
    {571116, 630102, {"-------- K-VOR-MX-50-CL --------", "4096-subpixel", "working range = 35mm ... 80mm", "resolution    = +/- 15 µm"}, 2, 2, 35, 80, 2, 0, 0x7FFF},
    {571117, 630102, {"-------- K-VOR-MX-60-CL --------", "2048-subpixel", "working range = 32mm ... 80mm", "resolution    = +/- 50 µm"}, 2, 2, 32, 80, 2, 0, 0x7FFF},
    {571118, 630102, {"-------- K-VOR-MX-85-RA-CL --------", "4096-subpixel", "working range = 70mm ... 110mm", "resolution    = +/- 10 µm"}, 2, 2, 70, 110, 2, 0, 0x7FFF},
    {571119, 630102, {"-------- K-VOR-MX-110-HD2 --------", "2048-subpixel", "working range = 80mm ... 165mm", "resolution    = +/- 45 µm"}, 2, 2, 80, 165, 5, 0, 403},
    {571119, 630102, {"-------- K-VOR-MX-110-HD2 --------", "4096-subpixel", "working range = 80mm ... 165mm", "resolution    = +/- 25 µm"}, 2, 2, 80, 165, 5, 404, 0x7FFF},
    {571120, 630102, {"-------- K-VOR-MX-120-CL --------", "4096-subpixel", "working range = 60mm ... 180mm", "resolution    = +/- 30 µm"}, 2, 2, 60, 180, 5, 0, 0x7FFF},
    {571121, 630102, {"-------- K-VOR-MX-157-CL --------", "4096-subpixel", "working range = 50mm ... 750mm", "resolution    = +/- 0.4 mm"}, 1, 1, 50, 750, 2, 0, 0x7FFF},
    {571122, 630102, {"-------- K-VOR-MX-165-CL --------", "4096-subpixel", "working range = 75mm ... 275mm", "resolution    = +/- 50 µm"}, 1, 1, 75, 275, 2, 0, 0x7FFF},
    {571123, 630102, {"-------- K-VOR-MX-250-CL --------", "4096-subpixel", "working range = 50mm ... 500mm", "resolution    = +/- 0.25mm"}, 1, 1, 50, 500, 2, 0, 0x7FFF},
    {571124, 630102, {"-------- K-VOR-MX-800-XL --------", "4096-subpixel", "working range = 720mm ... 880mm", "resolution    = +/- 45µm"}, 1, 1, 700, 900, 3, 0, 0x7FFF},
    {571125, 630102, {"-------- K-VOR-MX-1200-XL --------", "4096-subpixel", "working range = 1000mm ... 1400mm", "resolution    = +/- 0.1mm"}, 1, 1, 1000, 1400, 3, 0, 0x7FFF},
    {571126, 630103, {"-------- K-VOR-MX-800-XXL --------", "16384-subpixel", "working range = 540mm ... 1400mm", "resolution    = +/- 52 µm"}, 1, 1, 500, 1400, 4, 0, 0x7FFF, 5.4, 25.0},
    {571127, 630103, {"-------- K-VOR-MX-450-ER --------", "8192-subpixel", "working range = 250mm ... 1250mm", "resolution    = +/- 165 µm"}, 1, 1, 250, 1250, 8, 0, 0x7FFF, 10.0, 25.0},
};

// Offset in µm, slope in µm per pixel and range in µm, by type code. Type 571101 starts at 35000
// µm and spans 4000 µm, which is the 35 mm to 39 mm of its row above. A type without a row gets
// kOtherDefaults.
const std::pair<int, CalibrationDefaults> kDefaults[] = {
    {571101, {35000, 0.5, 4000}},
    {571103, {50000, 1.25, 10000}},
    {571104, {70000, 2.5, 20000}},
    {571105, {90000, 6.5, 45000}},
    {571106, {110000, 8.0, 65000}},
    {571107, {125000, 10.0, 80000}},
    {571108, {160000, 12.5, 100000}},
    {571109, {200000, 27.5, 225000}},
    {571110, {230000, 28.5, 2300000}},
    {571111, {280000, 55.0, 425000}},
    {571112, {450000, 185.0, 950000}},
    {571113, {100000, 40.0, 300000}},
    {571114, {18500, 1.0, 3500}},
    {571115, {30000, 5.0, 20000}},
    {571116, {35000, 12.5, 45000}},
    {571118, {70000, 10.0, 40000}},
    {571119, {80000, 45.0, 85000}},
    {571120, {60000, 30.0, 120000}},
    {571121, {50000, 400.0, 700000}},
    {571122, {75000, 50.0, 200000}},
    {571123, {50000, 250.0, 450000}},
    {571124, {720000, 40.0, 160000}},
    {571125, {100000, 100.0, 400000}},
    {571126, {100000, 100.0, 400000}},
    {571127, {250000, 165.0, 1000000}},
};
// clang-format on

constexpr CalibrationDefaults kOtherDefaults{35000, 12.5, 45000};

// Returns 0 for an unknown board. No table row has group 0, so such a board never matches a type,
// and DeriveHardwareProfile uses the same 0 to choose its calibration-based branch.
int GroupOf(int boardCode) {
    switch (boardCode) {
        case 630101: return kGroup1;
        case 630102: return kGroup2;
        case 630103:
        case 630104: return kGroup3;
        default: return 0;
    }
}

// The number beside each text is the item's value, so the order of the texts can change only if
// each keeps its number.
Items TwoOutputs() {
    return {{"[ - ]OUT0, [+]OUT1", 0}, {"[ - ]OUT0, [OK]OUT1", 1}, {"[OK]OUT0, [+]OUT1", 2}};
}
Items ThreeOutputs() {
    return {{"[ - ]OUT0, [+]OUT1, [OK]OUT2", 0},
            {"[TRG]OUT0, [+]OUT1, [OK]OUT2", 1},
            {"[TRG]OUT0, [-]OUT1, [OK]OUT2", 2}};
}
bool OneOf(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (v == s) return true;
    return false;
}

// What the board's group sets, whatever the type.
void ApplyGroup(int group, const HardwareInfo& hw, int sc, HardwareProfile& p) {
    // Any full scale other than 256 counts as 1024 here. Group 1 decides the other way round
    // below: a reported 512 becomes 1024 for the other groups but 256 for group 1.
    const bool speedScale = hw.videoFullScale == 256;
    p.videoFullScale = speedScale ? 256 : 1024;
    // Eleven doublings from 1, so averages up to 1024; group 3 lowers this to ten, ending at 512.
    p.averageItems = 11;
    switch (group) {
        case kGroup1:
            p.ccdModes = Items{{"LOW CCD-GAIN", 0}, {"HIGH CCD-GAIN", 1}};
            p.triggerModes = Items{{"NOT USED", 0}, {"TRIGG-IN0 L/H", 1}, {"TRIGG-IN0 HIGH", 2},
                                   {"LASER-ON-IN0 HIGH", 3}};
            p.hardwareModeEnabled = true;
            // These classes have two outputs with a selectable mode, and hardware mode is switched
            // off again. Of the group 1 rows in the table, only the one with class 7 comes here;
            // classes 1 and 6 take the other branch.
            if (OneOf(sc, {2, 3, 4, 7})) {
                p.outputModes = TwoOutputs();
                p.outputModesEnabled = true;
                p.hardwareModeEnabled = false;
            } else {
                p.outputModes = ThreeOutputs();
                // The three-output list is still filled in, but the control is dimmed, so the user
                // sees the modes without being able to change them.
                p.outputModesEnabled = false;
            }
            p.rateEnabled = true;
            // Replaces whatever range was set before, so an exposure range in a group 1 type row
            // would have no effect.
            p.exposureMs = {5.0, 25.0};
            p.videoFullScale = hw.videoFullScale == 1024 ? 1024 : 256;
            break;
        case kGroup2:
            p.ccdModes = Items{{"NORMAL-SPEED", 0}, {"DOUBLE-SPEED", 1}};
            p.hardwareModeEnabled = false;
            p.backgroundModeEnabled = false;
            p.outputModesEnabled = true;
            // The class decides which output list fits the board: two switching outputs for 2 to
            // 4, a reference or tolerance choice for 5, and a single fixed entry for the rest.
            if (OneOf(sc, {2, 3, 4}))
                p.outputModes = TwoOutputs();
            else if (sc == 5)
                p.outputModes = Items{{"REFERENCE OUTPUT", 0}, {"TOLERANCE OUTPUT", 1}};
            else
                p.outputModes = Items{{"[ - ]OUT0, [+]OUT1, [OK]OUT2", 0}};
            p.rateEnabled = p.lamp1Enabled = true;
            // Class 5 is the one class in this group whose second input lamp is dimmed.
            p.lamp2Enabled = sc != 5;
            // A class outside 2 to 5 keeps the range it came with, which is the one in force
            // unless the type row named its own.
            if (OneOf(sc, {2, 3, 4})) p.exposureMs = {1.3, 10.0};
            if (sc == 5) p.exposureMs = {1.4, 10.0};
            break;
        case kGroup3:
            p.ccdModes = Items{{"NORMAL-SPEED", 0}, {"DOUBLE-SPEED", 1}, {"QUAD-SPEED", 2}};
            // Only class 8 leaves hardware mode usable; for the classes tested next it is false
            // already.
            p.hardwareModeEnabled = sc == 8;
            p.backgroundModeEnabled = false;
            p.outputModesEnabled = true;
            // In the table, class 4 of this group takes the two outputs and class 8 the three.
            if (OneOf(sc, {2, 3, 4, 7})) {
                p.outputModes = TwoOutputs();
                p.hardwareModeEnabled = false;
            } else {
                p.outputModes = ThreeOutputs();
            }
            // The exposure range is not touched in this group, so a row's own range, such as 5.4
            // to 25 ms, reaches the slider.
            p.averageItems = 10;
            p.rateEnabled = p.lamp1Enabled = p.lamp2Enabled = true;
            break;
        default:
            // An unknown board gets the plainest setup. CCD modes, trigger modes, rate display and
            // lamps stay unset, so their controls remain as the previous sensor left them.
            p.hardwareModeEnabled = false;
            p.outputModes = TwoOutputs();
            p.exposureMs = {1.3, 10.0};
            break;
    }
}

}  // namespace

// Looks at the type code alone, so both firmware variants of 571119 share one set of defaults.
CalibrationDefaults DefaultsForType(int typeCode) {
    for (const auto& [code, defaults] : kDefaults)
        if (code == typeCode) return defaults;
    return kOtherDefaults;
}

// The span points into a table with static storage, so callers may keep it for the life of the
// program.
std::span<const HardwareType> HardwareTypeTable() { return kHardwareTypes; }

// Both firmware bounds are inclusive. For type 571119, version 403 finds the 2048-subpixel row and
// 404 the 4096-subpixel one. The ranges of rows sharing a type must not overlap, since the first
// match wins. Null means an unknown board, type or firmware.
const HardwareType* FindHardwareType(int boardCode, int typeCode, int firmwareVersion) {
    const int group = GroupOf(boardCode);
    for (const HardwareType& t : kHardwareTypes) {
        if (t.boardGroup == group && t.typeCode == typeCode && firmwareVersion >= t.minFirmware &&
            firmwareVersion <= t.maxFirmware)
            return &t;
    }
    return nullptr;
}

HardwareProfile DeriveHardwareProfile(const HardwareInfo& hw, const CalibrationHeader& calib,
                                      const HardwareScaling& current) {
    HardwareProfile p;
    // Seeds the range with the one in force, because the scaling is overwritten from this field
    // without a check and a known board may meet neither a type range nor a group range.
    p.exposureMs = {current.exposureMinMs, current.exposureMaxMs};
    const int group = GroupOf(hw.boardCode);
    if (group == 0) {
        // All four lines are filled, blanks included, because the window joins exactly four into
        // the description.
        std::array<std::string, 4> lines{"No information avialable!", std::string(25, ' '),
                                         std::string(25, ' '), std::string(25, ' ')};
        p.description = lines;
        p.mainMmDigits = 2;
        // With no type row to ask, the range in mm comes from the calibration header: an offset of
        // 35000 µm and a range of 4000 µm give 35 to 39.
        p.rangeMm = {static_cast<double>(calib.umOffset / 1000),
                     (static_cast<double>(calib.umOffset) + calib.umRange) / 1000.0};
        // Class 0 is in none of the class lists of ApplyGroup and replaces the class left by an
        // earlier sensor.
        p.sensorClass = 0;
    } else if (const HardwareType* t = FindHardwareType(hw.boardCode, hw.typeCode, hw.firmwareVersion)) {
        p.description = std::array<std::string, 4>{std::string(t->lines[0]), std::string(t->lines[1]),
                                                   std::string(t->lines[2]), std::string(t->lines[3])};
        p.mmDigits = t->digits;
        p.displayPrecision = t->keptDigits;
        p.rangeMm = {t->rangeMinMm, t->rangeMaxMm};
        p.sensorClass = t->sensorClass;
        // A maximum of zero means the row names no exposure range, and the seeded one stands.
        if (t->exposureMaxMs > 0) p.exposureMs = {t->exposureMinMs, t->exposureMaxMs};
    }
    // A known board with an unknown type has no class in the profile, so the group settings are
    // chosen by the class still in force. Description, digits and range stay unset in that case.
    ApplyGroup(group, hw, p.sensorClass.value_or(current.sensorClass), p);
    return p;
}

Items AverageItems(int count) {
    Items items;
    // The item value is the average itself, not its index: a count of 4 gives 1, 2, 4 and 8. The
    // doubling also runs after the last item, so with a 32-bit int the count must not exceed 30.
    for (int i = 0, n = 1; i < count; ++i, n *= 2) items.emplace_back(std::to_string(n), n);
    return items;
}

}  // namespace kvor::services
