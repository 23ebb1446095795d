/*
 * Answers each request by finding its order number in a constant table, checking the data length
 * against that row and calling the handler the row names. Handlers work on shared state: the RAM
 * and EEPROM parameter sets, the flash, the held values and the baud index. A successful answer
 * repeats the request's order, and mostly its parameter; a refusal is an error answer. Nothing
 * here locks, so callers must serialise access, as Simulator does with its mutex.
 */
#include "SensorState.h"

#include <algorithm>

#include "Video.h"
#include "core/HardwareInfo.h"
#include "link/Link.h"

namespace kvor::sim {

namespace {

constexpr std::size_t kFirmwareTextSize = 72;
constexpr std::size_t kHardwareDataSize = 512;
constexpr std::size_t kMaxBlock = kFlashPageBytes;
// Upper bound for orders whose handlers do not look at the request data: whatever length the link
// allows is accepted and ignored.
constexpr std::size_t kAny = link::kMaxDataLength;
constexpr int kBaudIndexCount = static_cast<int>(std::size(core::kBaudRates));

Bytes ToBytes(const auto& array) { return Bytes(array.begin(), array.end()); }

Frame Ok(const Frame& request, Bytes data = {}) {
    return Frame{request.order, request.parameter, std::move(data)};
}

services::CalibrationHeader DefaultCalibration(const Identity& identity) {
    services::CalibrationHeader h;
    h.hwType = identity.typeCode;
    h.serialNo = identity.serial;
    h.xfDivisor = 1;
    h.xfSize = 2048;
    h.reserved = 0;
    // The slope is scaled by 16384: 12.5 * 16384 = 204800.
    h.umSlope = 204800;  // 12.5 micrometres per pixel
    h.umOffset = 35000;
    h.umRange = 45000;
    return h;
}

}  // namespace

// The table is static because the returned span only refers to it. Order numbers must stay unique,
// since Handle takes the first match. The size limits are also preconditions of the handlers:
// Store, for one, does not check the length again.
std::span<const SensorState::OrderEntry> SensorState::Orders() {
    using S = SensorState;
    static constexpr OrderEntry kOrders[] = {
        {1, params::kParameterBlockSize, params::kParameterBlockSize, &S::WriteRam},
        {2, 0, kAny, &S::ReadRam},
        {3, params::kParameterBlockSize, params::kParameterBlockSize, &S::WriteEeprom},
        {4, 0, kAny, &S::ReadEeprom},
        {5, 0, kAny, &S::Echo},
        {6, 0, kAny, &S::Teach},
        {7, 0, kAny, &S::FirmwareInfo},
        {8, 0, kAny, &S::Measurement},
        {9, 0, kAny, &S::Video},
        {10, 0, kAny, &S::HardwareInfo},
        {11, 0, kAny, &S::ResetHeld},
        {19, 0, kAny, &S::Linearisation},
        {23, 1, kMaxBlock, &S::WriteCalibration},
        {24, 0, kAny, &S::ReadCalibration},
        {180, 0, kAny, &S::ErasePage},
        {182, 1, kMaxBlock, &S::WriteFlash},
        {190, 0, kAny, &S::ChangeBaud},
        {194, 0, kAny, &S::HardwareData},
    };
    return kOrders;
}

// Puts a default header into the calibration page, so that Calibration, and with it every
// measurement, has one to unpack before any tool has written its own.
SensorState::SensorState(const Identity& id, int startBaudIndex,
                         std::optional<ParamAlteration> alteration)
    : identity(id), baudIndex(startBaudIndex), line(id.pixels), alteration_(alteration) {
    auto header = DefaultCalibration(identity).Pack();
    flash.Write(PageAddress(kCalibrationPage), header.data(), header.size());
}

Frame SensorState::Handle(const Frame& request, double t) {
    auto orders = Orders();
    auto entry = std::find_if(orders.begin(), orders.end(),
                              [&](const OrderEntry& e) { return e.order == request.order; });
    // The order is looked up before the length is judged, so an unknown order with odd data still
    // reports kErrorUnknownOrder. Both length limits are inclusive.
    if (entry == orders.end()) return ErrorAnswer(kErrorUnknownOrder);
    if (request.data.size() < entry->minData || request.data.size() > entry->maxData)
        return ErrorAnswer(kErrorCommunication);
    return (this->*entry->handler)(request, t);
}

// Unpacks the page afresh on each call. With no cached copy, a header written to flash counts from
// the next measurement on.
services::CalibrationHeader SensorState::Calibration() const {
    return services::CalibrationHeader::Unpack(flash.Page(kCalibrationPage));
}

// Evaluates with the RAM parameters, never the EEPROM ones, and leaves the held values alone; only
// Measurement updates those.
Evaluation SensorState::Measure(double t) const { return Evaluate(line.At(t), ram, Calibration()); }

void SensorState::Store(params::ParameterSet& set, const Frame& request) const {
    // Unpack gets a bare pointer and no length, so it relies on the exact block size the table
    // demands for orders 1 and 3.
    set.Unpack(request.data.data());
    if (!alteration_ || alteration_->word >= params::kParameterCount) return;
    std::uint16_t& word = set.v[alteration_->word];
    // Without a given value the word goes up by one: a received 7 is stored as 8, and 65535 wraps
    // to 0. The write answer shows nothing of it; only reading the set back does.
    word = alteration_->value.value_or(static_cast<std::uint16_t>(word + 1));
}

Frame SensorState::WriteRam(const Frame& request, double) {
    Store(ram, request);
    return Ok(request);
}

Frame SensorState::ReadRam(const Frame& request, double) {
    return Ok(request, ToBytes(ram.Pack()));
}

Frame SensorState::WriteEeprom(const Frame& request, double) {
    Store(eeprom, request);
    return Ok(request);
}

Frame SensorState::ReadEeprom(const Frame& request, double) {
    return Ok(request, ToBytes(eeprom.Pack()));
}

Frame SensorState::Echo(const Frame& request, double) {
    // The parameter of the answer carries the serial number instead of repeating the request's.
    return Frame{request.order, identity.serial, {}};
}

Frame SensorState::Teach(const Frame& request, double t) {
    // The measurement still runs with the old parameters; its value then goes into RAM only, and
    // the answer returns the whole updated block. The EEPROM set keeps its former teach value.
    ram[params::kTeachValue] = Measure(t).value;
    return Ok(request, ToBytes(ram.Pack()));
}

Frame SensorState::FirmwareInfo(const Frame& request, double) {
    Bytes text(kFirmwareTextSize, 0);
    // At most 71 characters are copied into the 72 zeroed bytes, so the text stays
    // zero-terminated; a text of 80 characters loses its last 9.
    std::size_t n = std::min(identity.firmwareText.size(), kFirmwareTextSize - 1);
    std::copy_n(identity.firmwareText.begin(), n, text.begin());
    return Frame{request.order, identity.serial, std::move(text)};
}

Frame SensorState::Measurement(const Frame& request, double t) {
    Evaluation e = Measure(t);
    // Must come before the packing, so that the answer's held values already include this
    // measurement. Triggered and streamed values pass through here as well and update them too.
    held.Update(e.value);
    const Housekeeping readings = ReadingsAt(housekeeping, ram, t, line.Moving());
    return Ok(request, ToBytes(PackMeasurement(e, held, ram, readings)));
}

Frame SensorState::Video(const Frame& request, double t) {
    // The counter rises before use, so the first frame carries number 1.
    auto frame = MakeVideoFrame(line.At(t), identity.pixels, identity.fullScale, ++videoCount_);
    return Ok(request, ToBytes(frame));
}

Frame SensorState::HardwareInfo(const Frame& request, double) {
    services::HardwareInfo info;
    info.boardCode = identity.boardCode;
    info.typeCode = identity.typeCode;
    // The field is signed: a serial number of 40000 goes out as -25536, which has the same 16
    // bits.
    info.serialNo = static_cast<std::int16_t>(identity.serial);
    info.firmwareVersion = identity.firmwareVersion;
    info.pixelCount = identity.pixels;
    // Pixels count from 1, which makes the last pixel equal to the pixel count.
    info.firstPixel = 1;
    info.lastPixel = identity.pixels;
    info.videoFullScale = identity.fullScale;
    return Ok(request, ToBytes(info.Pack()));
}

Frame SensorState::ResetHeld(const Frame& request, double) {
    held.Reset();
    return Ok(request);
}

Frame SensorState::Linearisation(const Frame& request, double) {
    // Any parameter but 0 switches it on. The flag is only remembered here; Measure does not use
    // it.
    linearisation = request.parameter != 0;
    return Ok(request);
}

Frame SensorState::WriteCalibration(const Frame& request, double) {
    // The parameter is a flash address, and only the start of the calibration page is accepted. As
    // the table caps the data at one page, the block cannot run into the next.
    if (request.parameter != PageAddress(kCalibrationPage)) return ErrorAnswer(kErrorUnknownOrder);
    flash.Write(request.parameter, request.data.data(), request.data.size());
    return Ok(request);
}

Frame SensorState::ReadCalibration(const Frame& request, double) {
    if (request.parameter != PageAddress(kCalibrationPage)) return ErrorAnswer(kErrorUnknownOrder);
    const std::uint8_t* page = flash.Page(kCalibrationPage);
    // Returns the header alone, even if a longer block was written to the page.
    return Ok(request, Bytes(page, page + services::kCalibrationHeaderSize));
}

Frame SensorState::ErasePage(const Frame& request, double) {
    // The flash decides which parameters it accepts; a refusal is reported with the same code as
    // an unknown order.
    if (!flash.ErasePage(request.parameter)) return ErrorAnswer(kErrorUnknownOrder);
    return Ok(request);
}

Frame SensorState::WriteFlash(const Frame& request, double) {
    if (!flash.Write(request.parameter, request.data.data(), request.data.size()))
        return ErrorAnswer(kErrorUnknownOrder);
    return Ok(request);
}

Frame SensorState::ChangeBaud(const Frame& request, double) {
    // The parameter is an index into core::kBaudRates, not a rate. An index equal to the table's
    // length is already refused, and the current rate then stays.
    if (request.parameter >= kBaudIndexCount) return ErrorAnswer(kErrorUnknownOrder);
    baudIndex = request.parameter;
    return Ok(request);
}

Frame SensorState::HardwareData(const Frame& request, double) {
    // Stands in for the factory data of the board: fixed for a given serial number.
    Bytes data(kHardwareDataSize);
    // Each byte is i * 37 plus the serial number, modulo 256: serial number 1000 gives 232, then
    // 13. The pattern repeats after 256 bytes, so both halves of the block are equal.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + identity.serial);
    return Ok(request, std::move(data));
}

}  // namespace kvor::sim
