/*
 * Turns the sensor's data into what Python sees: plain value records, numpy arrays of rows, and
 * the pybind11 classes that expose the records. IdentityOf, CalibrationOf and FrameOf only fill
 * C++ values and touch no Python object. FrameArray and VideoArray describe a C++ struct by its
 * member offsets and pass it to StructuredArray, which builds Python objects and so needs the GIL.
 * RegisterRecords must have run before a record is handed to Python, since pybind11 converts only
 * classes it knows.
 */
#include "python/Records.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstddef>

#include "calib/CalibrationFile.h"
#include "connection/Connect.h"
#include "core/Utf8.h"

namespace py = pybind11;

namespace kvor::python {

namespace {

// Cuts CR and LF bytes off the end in whatever order they come: "abc\r\n\n" becomes "abc", while
// line ends inside the text stay. The empty check must come first, because back() on an empty view
// is undefined; a text of nothing but line ends gives "".
std::string WithoutLineEnds(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // Returns an owned string, so the result does not depend on the buffer behind the view.
    return std::string(text);
}

// One row of the video signal as it lies in memory. Where double is aligned to 8 bytes, pixel
// starts at 8 and not at 4, and the row takes 24 bytes for 20 bytes of data.
struct VideoRow {
    std::int32_t sample;
    double pixel;
    std::int32_t value;
    std::int32_t threshold;
};

// One column of the array. The numpy format must have the width and kind of the C++ member at that
// offset, as numpy reads the raw bytes there: i4 for a 32-bit int, f8 for a double.
struct Field {
    const char* name;
    const char* format;
    std::size_t offset;
};

// A packed structured array of n records of `size` bytes laid out as the fields say.
py::object StructuredArray(const std::vector<Field>& fields, std::size_t size, std::size_t n,
                           const void* data) {
    // Three parallel lists: the entries at one index describe the same column, so each pass
    // appends to all three.
    py::list names, formats, offsets;
    for (const Field& f : fields) {
        names.append(f.name);
        formats.append(f.format);
        offsets.append(f.offset);
    }
    py::dict layout;
    layout["names"] = names;
    layout["formats"] = formats;
    layout["offsets"] = offsets;
    // The full size of the C++ struct, its trailing padding included, so that record i starts at i
    // * size as in the vector.
    layout["itemsize"] = size;
    const py::dtype dtype = py::dtype::from_args(layout);
    // No base object is given, which is why pybind11 copies; the caller's vector may go away after
    // the return. With n = 0 the result has length 0 but still has its named columns.
    py::array records(dtype, {static_cast<py::ssize_t>(n)}, {static_cast<py::ssize_t>(size)},
                      data);  // copies
    // Without the gaps of the C++ record: what pandas and files expect of a record array.
    return py::module_::import("numpy.lib.recfunctions").attr("repack_fields")(records);
}

}  // namespace

Calibration CalibrationOf(const services::CalibrationHeader& h) {
    Calibration c;
    c.hwType = h.hwType;
    c.serialNumber = h.serialNo;
    c.xfDivisor = h.xfDivisor;
    c.xfSize = h.xfSize;
    c.umSlope = h.umSlope;
    c.umOffset = h.umOffset;
    c.umRange = h.umRange;
    // Derived from the same header as umSlope, so the two agree: a umSlope of 24576 stands for
    // 24576 / 16384 = 1.5 micrometres per pixel.
    c.slopeUmPerPixel = h.SlopeUmPerPixel();
    c.text = calib::CalibrationFileText(h);
    return c;
}

// Takes what is already in sys and asks the sensor nothing. The target is stored as given, so the
// caller must pass UTF-8: pybind11 decodes a std::string as UTF-8 when the attribute is read, and
// raises an error if it cannot.
Identity IdentityOf(const core::System& sys, const std::string& target) {
    Identity id;
    id.target = target;
    // Python strings are Unicode: what the sensor sends that is not UTF-8 is read as Latin-1.
    id.family = std::string(connection::kServedFamily);
    id.firmwareText = core::Utf8OrLatin1(sys.fw.firmwareText.View());
    // The line ends are cut before the decoding. CR and LF are the same single bytes in UTF-8 and
    // Latin-1, so the cut cannot split a character.
    id.versionText = core::Utf8OrLatin1(WithoutLineEnds(sys.ids.versionText.View()));
    id.description = core::Utf8OrLatin1(cli::HardwareDescription(sys));
    id.firmwareVersion = sys.hw.firmwareVersion;
    id.hardwareType = sys.hw.typeCode;
    id.boardCode = sys.hw.boardCode;
    // This number comes from sys.hw, the one inside calibration from the calibration header. They
    // are separate sources and are not compared here.
    id.serialNumber = sys.hw.SerialNumber();
    id.pixels = sys.hw.pixelCount;
    id.calibration = CalibrationOf(sys.calib);
    return id;
}

// Gives the frame to the reader once and takes the columns from that one row, so they belong
// together. Only the edge count comes straight from the frame, and the time from the caller.
Frame FrameOf(const measure::MeasurementFrame& frame, long long timeNs, cli::FrameReader& reader) {
    const cli::MeasureRow row = reader.Read(frame);
    Frame f;
    f.timeNs = timeNs;
    f.valuePx = row.px.value;
    f.valueMm = row.mm.valueMm;
    f.edgeLeft = row.px.edgeLeft;
    f.edgeRight = row.px.edgeRight;
    f.edges = frame.edgeCount;
    f.maxPx = row.px.maxShown;
    f.minPx = row.px.minShown;
    f.maxMm = row.mm.maxShown;
    f.minMm = row.mm.minShown;
    f.temperatureC = row.px.temperature;
    // A lamp without a value is reported as false, so Python sees no difference between that and a
    // lamp that is off.
    f.input1 = row.lamps.lamp1.value_or(false);
    f.input2 = row.lamps.lamp2.value_or(false);
    f.inTolerance = row.px.inTolerance;
    return f;
}

py::object FrameArray(const std::vector<Frame>& frames) {
    // The numpy format "?" is one byte wide; a platform with a wider bool must fail to compile
    // rather than give wrong columns.
    static_assert(sizeof(bool) == 1);
    // The order here is the column order in Python and need not follow the struct, since each
    // column carries its own offset: value_mm is third here, but valueMm lies behind the four
    // ints. timeNs needs no conversion, as datetime64[ns] also counts nanoseconds since 1970.
    // Repacked, a row takes 8 + 4*4 + 6*8 + 3 = 75 bytes. A new member of Frame reaches the array
    // only when it is added here too.
    const std::vector<Field> fields = {
        {"time", "M8[ns]", offsetof(Frame, timeNs)},
        {"value_px", "i4", offsetof(Frame, valuePx)},
        {"value_mm", "f8", offsetof(Frame, valueMm)},
        {"edge_left", "i4", offsetof(Frame, edgeLeft)},
        {"edge_right", "i4", offsetof(Frame, edgeRight)},
        {"edges", "i4", offsetof(Frame, edges)},
        {"max_px", "f8", offsetof(Frame, maxPx)},
        {"min_px", "f8", offsetof(Frame, minPx)},
        {"max_mm", "f8", offsetof(Frame, maxMm)},
        {"min_mm", "f8", offsetof(Frame, minMm)},
        {"temperature_c", "f8", offsetof(Frame, temperatureC)},
        {"input1", "?", offsetof(Frame, input1)},
        {"input2", "?", offsetof(Frame, input2)},
        {"in_tolerance", "?", offsetof(Frame, inTolerance)},
    };
    return StructuredArray(fields, sizeof(Frame), frames.size(), frames.data());
}

py::object VideoArray(const core::System& sys) {
    // One row for each sample. The position table, the samples and the threshold line are read
    // with the same index, so each must have at least kVideoSamples entries.
    std::vector<VideoRow> rows(measure::kVideoSamples);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {static_cast<std::int32_t>(i), sys.videoXTable[i], sys.video.samples[i],
                   sys.thresholdLine[i]};
    // Repacking closes the gap after sample, so pixel moves to offset 4 and a row takes 20 bytes.
    const std::vector<Field> fields = {
        {"sample", "i4", offsetof(VideoRow, sample)},
        {"pixel", "f8", offsetof(VideoRow, pixel)},
        {"value", "i4", offsetof(VideoRow, value)},
        {"threshold", "i4", offsetof(VideoRow, threshold)},
    };
    return StructuredArray(fields, sizeof(VideoRow), rows.size(), rows.data());
}

void RegisterRecords(py::module_& m) {
    // Python knows this class under another name than C++ does. No constructor is bound for the
    // three records, so Python code gets them only from the module and can only read their fields.
    py::class_<Calibration>(m, "CalibrationHeader",
                            "The calibration header of the sensor's extended flash.")
        .def_readonly("hw_type", &Calibration::hwType, "HW-TYPE")
        .def_readonly("serial_number", &Calibration::serialNumber, "SER-NO")
        .def_readonly("xf_divisor", &Calibration::xfDivisor, "XF-DIVISOR")
        .def_readonly("xf_size", &Calibration::xfSize, "XF-SIZE: 1024 or 2048 table entries")
        .def_readonly("um_slope", &Calibration::umSlope,
                      "UM-SLOPE: micrometres per pixel times 16384")
        .def_readonly("um_offset", &Calibration::umOffset, "UM-OFFSET, micrometres")
        .def_readonly("um_range", &Calibration::umRange, "UM-RANGE, micrometres")
        .def_readonly("slope_um_per_pixel", &Calibration::slopeUmPerPixel,
                      "UM-SLOPE / 16384: micrometres per pixel")
        .def_readonly("text", &Calibration::text,
                      "The header as the [HEADER] part of a calibration file")
        .def("__repr__", [](const Calibration& c) {
            // Leaves out the text, which has several lines, and the slope in micrometres, which
            // follows from um_slope.
            return "CalibrationHeader(hw_type=" + std::to_string(c.hwType) +
                   ", serial_number=" + std::to_string(c.serialNumber) +
                   ", xf_divisor=" + std::to_string(c.xfDivisor) +
                   ", xf_size=" + std::to_string(c.xfSize) +
                   ", um_slope=" + std::to_string(c.umSlope) +
                   ", um_offset=" + std::to_string(c.umOffset) +
                   ", um_range=" + std::to_string(c.umRange) + ")";
        });
    // The calibration attribute refers to the member inside the Identity and keeps that Identity
    // alive, as def_readonly does for a bound class.
    py::class_<Identity>(m, "Identity", "What the sensor said about itself when it was opened.")
        .def_readonly("target", &Identity::target, "The sensor as named: HOST:PORT or device")
        .def_readonly("family", &Identity::family, "The firmware family")
        .def_readonly("firmware_text", &Identity::firmwareText, "The firmware information text")
        .def_readonly("version_text", &Identity::versionText, "The firmware's version text")
        .def_readonly("firmware_version", &Identity::firmwareVersion, "e.g. 410")
        .def_readonly("hardware_type", &Identity::hardwareType, "The hardware type code")
        .def_readonly("board_code", &Identity::boardCode, "The board code")
        .def_readonly("description", &Identity::description,
                      "The hardware type's description, its lines joined by ' / '")
        .def_readonly("serial_number", &Identity::serialNumber, "The serial number")
        .def_readonly("pixels", &Identity::pixels, "The pixel count of the line sensor")
        .def_readonly("calibration", &Identity::calibration, "The calibration header")
        .def("__repr__", [](const Identity& i) {
            return "Identity(target='" + i.target + "', family='" + i.family +
                   "', firmware_version=" + std::to_string(i.firmwareVersion) +
                   ", hardware_type=" + std::to_string(i.hardwareType) +
                   ", serial_number=" + std::to_string(i.serialNumber) +
                   ", pixels=" + std::to_string(i.pixels) + ")";
        });
    // The attribute names are those of the FrameArray columns except for the time: an integer
    // time_ns here, a datetime64 column named time there.
    py::class_<Frame>(m, "Frame",
                      "One poll of the measurement, read as the window shows it (the columns of "
                      "kvor-cli measure).")
        .def_readonly("time_ns", &Frame::timeNs, "When it was read: nanoseconds since 1970, UTC")
        .def_readonly("value_px", &Frame::valuePx, "The value in pixels")
        .def_readonly("value_mm", &Frame::valueMm, "The value in millimetres")
        .def_readonly("edge_left", &Frame::edgeLeft, "The left edge, pixels")
        .def_readonly("edge_right", &Frame::edgeRight, "The right edge, pixels")
        .def_readonly("edges", &Frame::edges, "The number of edges found")
        .def_readonly("max_px", &Frame::maxPx, "The held maximum, pixels")
        .def_readonly("min_px", &Frame::minPx, "The held minimum, pixels")
        .def_readonly("max_mm", &Frame::maxMm, "The held maximum, millimetres")
        .def_readonly("min_mm", &Frame::minMm, "The held minimum, millimetres")
        .def_readonly("temperature_c", &Frame::temperatureC, "The temperature, degrees Celsius")
        .def_readonly("input1", &Frame::input1, "Input lamp 1")
        .def_readonly("input2", &Frame::input2, "Input lamp 2")
        .def_readonly("in_tolerance", &Frame::inTolerance, "Whether the value is in tolerance")
        .def("__repr__", [](const Frame& f) {
            // Python's own repr gives the shortest text that reads back as the same number: 0.1
            // stays 0.1, where std::to_string would give 0.100000.
            return "Frame(value_px=" + std::to_string(f.valuePx) +
                   ", value_mm=" + py::repr(py::float_(f.valueMm)).cast<std::string>() +
                   ", in_tolerance=" + (f.inTolerance ? "True" : "False") + ")";
        });
}

}  // namespace kvor::python
