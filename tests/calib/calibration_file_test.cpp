#include <gtest/gtest.h>

#include "calib/CalibrationFile.h"
#include "core/CalibrationFields.h"
#include "support/TempDir.h"

namespace kvor::calib {
namespace {

std::string Table(int n, int first = 0) {
    std::string t;
    for (int i = 0; i < n; ++i) t += std::to_string(first + i) + ((i % 16 == 15) ? "\r\n" : " ");
    return t;
}

std::string Header(int size, const char* slope = "12.5") {
    return "[HEADER]\r\nHW-TYPE\t571118\r\nSER-NO\t4711\r\nUM-OFFSET\t70000\r\nUM-SLOPE\t" +
           std::string(slope) + "\r\nUM-RANGE\t40000\r\nXF-DIVISOR\t2\r\nXF-SIZE\t" +
           std::to_string(size) + "\r\n";
}

// A header whose item `item` (0 HW-TYPE ... 6 XF-SIZE) carries `value`.
std::string HeaderWith(int item, const std::string& value) {
    std::string values[] = {"571118", "4711", "70000", "12.5", "40000", "2", "2048"};
    const char* labels[] = {"HW-TYPE",  "SER-NO",     "UM-OFFSET", "UM-SLOPE",
                            "UM-RANGE", "XF-DIVISOR", "XF-SIZE"};
    values[item] = value;
    std::string h = "[HEADER]\r\n";
    for (int i = 0; i < 7; ++i) h += std::string(labels[i]) + "\t" + values[i] + "\r\n";
    return h;
}

// A full table whose entry 5 is `word`.
std::string TableWith(const std::string& word) {
    return "[XFLASH]\r\n" + Table(5) + word + "\r\n" + Table(2042) + "\r\n";
}

TEST(CalibrationFile, HeaderAndTableAreRead) {
    services::CalibrationHeader h;
    LookupTable t{};
    ASSERT_TRUE(ParseCalibrationFile(Header(2048) + "[XFLASH]\r\n" + Table(2048, -5), h, t));
    EXPECT_EQ(h.hwType, 571118);
    EXPECT_EQ(h.serialNo, 4711);
    EXPECT_EQ(h.umOffset, 70000u);
    EXPECT_EQ(h.umSlope, 204800u);
    EXPECT_DOUBLE_EQ(h.SlopeUmPerPixel(), 12.5);
    EXPECT_EQ(h.umRange, 40000u);
    EXPECT_EQ(h.xfDivisor, 2);
    EXPECT_EQ(h.xfSize, 2048);
    EXPECT_EQ(t[0], -5);
    EXPECT_EQ(t[2047], 2042);
}

TEST(CalibrationFile, TableSizeFollowsTheHeader) {
    services::CalibrationHeader h;
    LookupTable t;
    t.fill(99);
    ASSERT_TRUE(ParseCalibrationFile(Header(1024) + "[XFLASH]\n" + Table(1024, 1), h, t));
    EXPECT_EQ(t[1023], 1024);
    EXPECT_EQ(t[1024], 0);
    // Without a header part the header stays and 2048 values are read.
    services::CalibrationHeader before = h;
    h.umRange = 1;
    EXPECT_TRUE(ParseCalibrationFile("[XFLASH]-extra\n" + Table(2048), h, t));
    EXPECT_EQ(h.umRange, 1u);
    EXPECT_TRUE(ParseCalibrationFile(
        "[HEADER]xyz" + Header(2048).substr(8) + "[XFLASH]\n" + Table(2048), h, t));
    (void)before;
}

TEST(CalibrationFields, ASlopeTypedAsTheFieldShowsAnExactOneIsTakenExactly) {
    struct Case {
        double typed;
        std::uint32_t umSlope;
    };
    for (const Case& k : {Case{10.5, 172032}, Case{12.5, 204800}, Case{10.0, 163840},
                          Case{10.00006, 163841},  // shown for 163841 = 10.0000610...
                          Case{10.50006, 172033}, Case{10.00004, 163840},  // no exact one near
                          Case{0.0, 0}, Case{-1.0, 0}}) {
        EXPECT_EQ(SlopeFromField(k.typed), k.umSlope) << k.typed;
    }
}

TEST(CalibrationFields, OnlyEditedFieldsLeaveTheHeadersExactValues) {
    services::CalibrationHeader h;
    h.umSlope = 163841;
    h.umOffset = 3000000000u;
    h.hwType = 999999;
    h.reserved = 9;
    // What a window shows for it: the slope rounded to the field's decimals.
    const CalibrationFieldValues shown{0, 999999, 3e9, 10.00006, 40000, 1, 2048};
    const ShownCalibration baseline{h, shown, true};

    TakenCalibration t = TakeCalibration(h, baseline, shown);
    EXPECT_EQ(t.header.Pack(), h.Pack());
    EXPECT_DOUBLE_EQ(t.slopeUmPerPixel, 163841 / 16384.0);

    CalibrationFieldValues edited = shown;
    edited.umRange = 50000;
    edited.xfSize = 1024;
    t = TakeCalibration(h, baseline, edited);
    services::CalibrationHeader expected = h;
    expected.umRange = 50000;
    expected.xfSize = 1024;
    EXPECT_EQ(t.header.Pack(), expected.Pack());

    // Fields never filled, or filled for another header, are all taken as they stand.
    for (const ShownCalibration& stale : {ShownCalibration{}, ShownCalibration{{}, shown, true}}) {
        t = TakeCalibration(h, stale, shown);
        EXPECT_EQ(t.header.umSlope, 163841u);  // 10.00006 read as the exact slope near it
        EXPECT_EQ(t.header.reserved, 9);
        EXPECT_DOUBLE_EQ(t.slopeUmPerPixel, 10.00006);
    }
}

TEST(CalibrationFile, EveryValueTheFieldsHoldIsAccepted) {
    services::CalibrationHeader h;
    LookupTable t{};
    std::string text = HeaderWith(0, "-2147483648") + TableWith("-32768");
    ASSERT_TRUE(ParseCalibrationFile(text, h, t));
    EXPECT_EQ(h.hwType, -2147483647 - 1);
    EXPECT_EQ(t[5], -32768);
    text = HeaderWith(2, "4294967295") + TableWith("65535");
    ASSERT_TRUE(ParseCalibrationFile(text, h, t));
    EXPECT_EQ(h.umOffset, 4294967295u);
    EXPECT_EQ(static_cast<std::uint16_t>(t[5]), 65535);
    ASSERT_TRUE(ParseCalibrationFile(HeaderWith(1, "+65535") + TableWith("+7"), h, t));
    EXPECT_EQ(h.serialNo, 65535);
    EXPECT_EQ(t[5], 7);
}

TEST(CalibrationFile, AFailedLoadChangesNothing) {
    const services::CalibrationHeader original;
    LookupTable table{};
    table[7] = 7;
    const std::string bad[] = {
        "",
        Header(2048),                                    // no table part
        Header(2048) + "[XFLASH" + Table(2048),          // misspelt section
        Header(2048) + "[XFLASH]\n" + Table(2047),       // a value short
        Header(2048) + "[XFLASH]\n" + Table(100) + "x",  // not a number
        std::string("\x00\xFF[HEADER]\x01", 12) + std::string(100000, 'A'),
        // Table words only partly a number, or beyond what 16 bits hold.
        Header(2048) + TableWith("1x0"),
        Header(2048) + TableWith("12.5"),
        Header(2048) + TableWith("70000"),
        Header(2048) + TableWith("-32769"),
        TableWith("0x10"),
        // Cut off inside the last number: 3141 arrived as 31.
        Header(2048) + "[XFLASH]\n" + Table(2047) + "31",
        // Header values that do not fit their field, and table sizes the sensor has not.
        HeaderWith(0, "99999999999") + TableWith("1"),
        HeaderWith(1, "70000") + TableWith("1"),
        HeaderWith(1, "-1") + TableWith("1"),
        HeaderWith(2, "4294967296") + TableWith("1"),
        HeaderWith(2, "-1") + TableWith("1"),
        HeaderWith(3, "12.5mm") + TableWith("1"),
        HeaderWith(3, "-1.0") + TableWith("1"),
        HeaderWith(3, "nan") + TableWith("1"),
        HeaderWith(4, "40000.5") + TableWith("1"),
        HeaderWith(6, "67584") + TableWith("1"),  // 2048 in its low 16 bits
        HeaderWith(6, "1500") + TableWith("1"),
        HeaderWith(6, "0") + TableWith("1"),
        // More than the header says: a 2048-entry table under XF-SIZE 1024, a second part,
        // text behind the table.
        Header(1024) + "[XFLASH]\n" + Table(2048),
        Header(2048) + "[XFLASH]\n" + Table(2048) + Header(2048),
        Header(2048) + "[XFLASH]\n" + Table(2048) + "end\n",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text.substr(0, 160));
        services::CalibrationHeader h;
        LookupTable t = table;
        std::string reason;
        EXPECT_FALSE(ParseCalibrationFile(text, h, t, &reason));
        EXPECT_EQ(h.Pack(), original.Pack());
        EXPECT_EQ(t, table);
        EXPECT_FALSE(reason.empty());
    }
    services::CalibrationHeader h;
    LookupTable t{};
    EXPECT_FALSE(LoadCalibrationFile("/nonexistent/XF-LINEAR.DAT", h, t));
}

}  // namespace
}  // namespace kvor::calib

#include "calib/HardwareInfoFile.h"
#include "core/Ini.h"
#include "params/ParameterFile.h"

namespace kvor::calib {
namespace {

TEST(HardwareInfoFile, SectionsItemsAndTheHexDump) {
    std::array<std::uint8_t, kHardwareDataSize> data{};
    data[0] = 0x34, data[1] = 0x12, data[2] = 0x00, data[3] = 0xAB;
    EXPECT_EQ(HardwareDataText(data.data()).substr(0, 12), "1234ab000000");
    EXPECT_EQ(HardwareDataText(std::array<std::uint8_t, 512>{}.data()), std::string(1024, '0'));

    params::ParameterSet set;
    set[params::kTeachValue] = 1500;
    services::CalibrationHeader calib;
    calib.umSlope = 204800;
    const auto ini = BuildHardwareInfoFile(
        {"K-VOR-MX-Scope", "Build: V4.1.0  17/Jun/2015", "K-VOR-MX.V410", data.data(), set, calib});
    const std::string text = ini.ToText();
    EXPECT_EQ(text.substr(0, 96),
              "[GENERAL INFO]\r\nFILE TYPE:     = \"Hardware Initial File\"\r\n"
              "SCOPE VERSION: = \"K-VOR-MX-Scope Build");
    EXPECT_NE(text.find("UM-SLOPE: = 12.5\r\n"), std::string::npos);
    EXPECT_NE(text.find("XF-SIZE:  = 2048\r\n"), std::string::npos);
    EXPECT_NE(text.find("DATA Line0001 = \"1234ab00"), std::string::npos);
    std::string dump;
    ASSERT_EQ(ini.GetString("HARDWARE INFO", "DATA", dump, 2048), 1);
    EXPECT_EQ(dump.size(), 1024u);
    // Its parameter section loads as a parameter file.
    core::IniFile back;
    back.Parse(text);
    params::ParameterSet loaded;
    params::GetParameterItems(back, loaded);
    EXPECT_EQ(loaded[params::kTeachValue], 1500);
}

}  // namespace
}  // namespace kvor::calib

namespace kvor::calib {
namespace {

// The 24 bytes of the header, each field at its offset, little-endian: written from the layout,
// not from the code that packs it (the simulated sensor packs with that code too).
TEST(CalibrationHeader, PacksToItsByteLayout) {
    services::CalibrationHeader h;
    h.hwType = 0x01020304;
    h.serialNo = 0x0506;
    h.xfDivisor = 0x0708;
    h.xfSize = 0x090A;
    h.reserved = 0x0B0C;
    h.umSlope = 0x0D0E0F10;
    h.umOffset = 0x11121314;
    h.umRange = 0x15161718;
    const std::array<std::uint8_t, 24> image = {
        0x04, 0x03, 0x02, 0x01,  // 0 HW-TYPE
        0x06, 0x05,              // 4 SER-NO
        0x08, 0x07,              // 6 XF-DIVISOR
        0x0A, 0x09,              // 8 XF-SIZE
        0x0C, 0x0B,              // 10 reserved
        0x10, 0x0F, 0x0E, 0x0D,  // 12 UM-SLOPE
        0x14, 0x13, 0x12, 0x11,  // 16 UM-OFFSET
        0x18, 0x17, 0x16, 0x15,  // 20 UM-RANGE
    };
    EXPECT_EQ(h.Pack(), image);
    const auto back = services::CalibrationHeader::Unpack(image.data());
    EXPECT_EQ(back.hwType, h.hwType);
    EXPECT_EQ(back.xfDivisor, 0x0708);
    EXPECT_EQ(back.xfSize, 0x090A);
    EXPECT_EQ(back.umSlope, h.umSlope);
    EXPECT_EQ(back.umRange, h.umRange);
}

// What calib read wrote goes back with calib write whatever XF-SIZE the sensor holds (an
// erased header reads 65535): the size rule is the table's.
TEST(CalibrationFile, AHeaderAloneMayHoldAnyTableSize) {
    test::TempDir dir;
    services::CalibrationHeader erased;
    erased.xfSize = 65535;
    erased.xfDivisor = 65535;
    test::WriteBytes(dir.File("header.dat"), CalibrationFileText(erased));
    services::CalibrationHeader h;
    LookupTable t{};
    CalibrationFileParts parts;
    std::string reason;
    ASSERT_TRUE(LoadCalibrationParts(dir.File("header.dat"), h, t, parts, &reason)) << reason;
    EXPECT_EQ(h.xfSize, 65535);
    EXPECT_TRUE(parts.header);
    EXPECT_FALSE(parts.table);
    // With a table the size must be one of the table's.
    test::WriteBytes(dir.File("both.dat"),
                     CalibrationFileText(erased) + "[XFLASH]\n" + Table(2048));
    EXPECT_FALSE(LoadCalibrationParts(dir.File("both.dat"), h, t, parts, &reason));
    EXPECT_NE(reason.find("XF-SIZE 65535"), std::string::npos) << reason;
}

// A reason repeats a bad word of the file without its raw bytes.
TEST(CalibrationFile, AReasonShowsBinaryBytesEscaped) {
    services::CalibrationHeader h;
    LookupTable t{};
    std::string reason;
    EXPECT_FALSE(
        ParseCalibrationFile(std::string("[HEADER]\nHW-TYPE\t\x01\x1b[2J\n"), h, t, &reason));
    EXPECT_NE(reason.find("'\\x01\\x1B[2J'"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\x1b'), std::string::npos);
}

TEST(CalibrationFile, WrittenTextLoadsBackExactly) {
    LookupTable table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::int16_t>(i * 97 - 32768);
    for (const std::uint16_t size : {1024, 2048}) {
        services::CalibrationHeader h;
        h.hwType = -7;
        h.serialNo = 65535;
        h.umSlope = 4294967295u;  // the largest, with 14 binary places
        h.umOffset = 4000000000u;
        h.xfDivisor = 9;
        h.xfSize = size;
        services::CalibrationHeader back;
        LookupTable backTable{};
        std::string reason;
        ASSERT_TRUE(ParseCalibrationFile(CalibrationFileText(h, &table), back, backTable, &reason))
            << reason;
        EXPECT_EQ(back.Pack(), h.Pack());
        for (std::size_t i = 0; i < kLookupEntries; ++i)
            ASSERT_EQ(backTable[i], i < size ? table[i] : 0) << i;
        // Only the header: the window's loader wants a table; the parts loader takes it.
        EXPECT_FALSE(ParseCalibrationFile(CalibrationFileText(h), back, backTable));
    }
}

}  // namespace
}  // namespace kvor::calib
