/*
 * Checks how a hardware profile is derived from the codes a board reports, its firmware version,
 * the calibration header and the scaling in use. The board code picks a group with its own
 * settings, and a type belonging to that group adds description, range and sensor class. What a
 * case does not determine stays an empty optional, so the tests check for absence as well as for
 * values. The derivation is called afresh with its inputs each time, and no state passes between
 * the tests.
 */
#include <gtest/gtest.h>

#include "services/HardwareTypes.h"

namespace kvor::services {
namespace {

// The defaults suit tests that look at the codes alone; firmware and full scale are given where
// the result depends on them.
HardwareInfo Board(int board, int type, int firmware = 410, int fullScale = 1024) {
    HardwareInfo hw;
    hw.boardCode = board;
    hw.typeCode = type;
    hw.firmwareVersion = static_cast<std::int16_t>(firmware);
    hw.videoFullScale = static_cast<std::int16_t>(fullScale);
    return hw;
}

TEST(HardwareTypes, TypesOfTheBoardGroupSetDescriptionRangeAndClass) {
    struct Case {
        int board, type, firmware;
        const char* line1;
        const char* line2;
        int sensorClass, digits;
        double lo, hi;
    };
    // Type 571119 appears twice because its resolution depends on the firmware: 403 gives 2048
    // subpixels and 404 gives 4096.
    const Case cases[] = {
        {630101, 571102, 410, "------ K-VOR-MX-37-RA -------", "8192 subpixel", 6, 3, 35, 39},
        {630101, 571101, 410, "-------- K-VOR-MX-37 --------", "8192 subpixel", 1, 3, 35, 39},
        {630102, 571119, 403, "-------- K-VOR-MX-110-HD2 --------", "2048-subpixel", 5, 2, 80, 165},
        {630102, 571119, 404, "-------- K-VOR-MX-110-HD2 --------", "4096-subpixel", 5, 2, 80, 165},
        {630104, 571127, 410, "-------- K-VOR-MX-450-ER --------", "8192-subpixel", 8, 1, 250, 1250},
    };
    for (const Case& c : cases) {
        const auto p = DeriveHardwareProfile(Board(c.board, c.type, c.firmware), {}, {});
        // Stops here if there is no description, since the next lines dereference it.
        ASSERT_TRUE(p.description) << c.type;
        EXPECT_EQ((*p.description)[0], c.line1);
        EXPECT_EQ((*p.description)[1], c.line2);
        EXPECT_EQ(p.sensorClass, c.sensorClass) << c.type;
        EXPECT_EQ(p.mmDigits, c.digits) << c.type;
        EXPECT_EQ(p.rangeMm, std::make_pair(c.lo, c.hi)) << c.type;
    }
    const auto hd = DeriveHardwareProfile(Board(630102, 571119, 403), {}, {});
    EXPECT_EQ((*hd.description)[3], "resolution    = +/- 45 µm");
    const auto hr = DeriveHardwareProfile(Board(630101, 571113), {}, {});
    EXPECT_EQ(hr.mmDigits, 2);
    EXPECT_EQ(hr.displayPrecision, 1);
}

TEST(HardwareTypes, ATypeOfAnotherGroupChangesOnlyTheGroupSettings) {
    HardwareScaling current;
    // The type brings no class of its own here, so the output modes must follow this one, which
    // the caller passes in as current.
    current.sensorClass = 3;
    const auto p = DeriveHardwareProfile(Board(630101, 571116), {}, current);
    EXPECT_FALSE(p.description);
    EXPECT_FALSE(p.sensorClass);
    EXPECT_FALSE(p.rangeMm);
    EXPECT_EQ((*p.ccdModes)[1].first, "HIGH CCD-GAIN");
    EXPECT_EQ(p.triggerModes->size(), 4u);
    EXPECT_EQ(p.outputModes->size(), 3u);  // two outputs for the current class 3
    EXPECT_EQ(p.exposureMs, std::make_pair(5.0, 25.0));
}

TEST(HardwareTypes, UnknownBoardDescribesNothingAndTakesTheRangeFromTheHeader) {
    CalibrationHeader calib;
    calib.umOffset = 35500;
    calib.umRange = 40000;
    const auto p = DeriveHardwareProfile(Board(123, 571116, 410, 256), calib, {});
    EXPECT_EQ((*p.description)[0], "No information avialable!");
    EXPECT_EQ((*p.description)[1], std::string(25, ' '));
    // The header counts in micrometres: 35500 + 40000 = 75500 gives the upper end of 75.5 mm. The
    // lower end is 35.0, half a millimetre below the offset.
    EXPECT_EQ(p.rangeMm, std::make_pair(35.0, 75.5));
    // Class 0 is set outright for an unknown board, unlike in the test above, where the class
    // stays empty.
    EXPECT_EQ(p.sensorClass, 0);
    EXPECT_EQ(p.mainMmDigits, 2);
    EXPECT_FALSE(p.mmDigits);
    EXPECT_EQ(p.exposureMs, std::make_pair(1.3, 10.0));
    EXPECT_EQ(p.videoFullScale, 256);
    EXPECT_EQ(p.averageItems, 11);
}

TEST(HardwareTypes, GroupSettingsByClass) {
    auto p = DeriveHardwareProfile(Board(630102, 571120), {}, {});  // class 5
    EXPECT_EQ((*p.outputModes)[1].first, "TOLERANCE OUTPUT");
    EXPECT_EQ(p.lamp2Enabled, false);
    EXPECT_EQ(p.exposureMs, std::make_pair(1.4, 10.0));
    EXPECT_EQ(p.videoFullScale, 1024);
    p = DeriveHardwareProfile(Board(630103, 571126), {}, {});  // class 4
    EXPECT_EQ(p.averageItems, 10);
    EXPECT_EQ(p.hardwareModeEnabled, false);
    EXPECT_EQ(p.exposureMs, std::make_pair(5.4, 25.0));
    EXPECT_EQ(p.ccdModes->size(), 3u);
    // The last of 11 items is 1024, which is 2 to the power of 10.
    EXPECT_EQ(AverageItems(11).back(), std::make_pair(std::string("1024"), 1024));
}

TEST(HardwareTypes, CalibrationDefaults) {
    EXPECT_EQ(DefaultsForType(571104).umOffset, 70000u);
    EXPECT_DOUBLE_EQ(DefaultsForType(571104).slopeUmPerPixel, 2.5);
    // Type 571104 differs from the common defaults; a type code of 0 gets the common ones too.
    for (int other : {571102, 571117, 0}) {
        EXPECT_EQ(DefaultsForType(other).umOffset, 35000u);
        EXPECT_DOUBLE_EQ(DefaultsForType(other).slopeUmPerPixel, 12.5);
        EXPECT_EQ(DefaultsForType(other).umRange, 45000u);
    }
}

}  // namespace
}  // namespace kvor::services
