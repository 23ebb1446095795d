/*
 * Converts the sensor's measurement and video answers between wire bytes and fields. Unpack hands
 * a whole measurement image straight to Decode; a shorter one is first laid over the frame's own
 * Pack output, so Decode has 48 bytes to read either way. Pack and Decode must therefore keep the
 * same offsets, or a short frame would disturb fields it did not carry.
 */
#include "core/MeasurementFrame.h"

#include <cstring>

#include "core/Bytes.h"

namespace kvor::measure {

using link::GetU16;
using link::GetU32;
using link::PutU16;
using link::PutU32;

void MeasurementFrame::Unpack(const std::uint8_t* b, std::size_t length) {
    if (length >= kMeasurementFrameSize) {
        Decode(b);
        return;
    }
    // A short (triggered) frame: the fields beyond it keep their values.
    auto image = Pack();
    // length is below 48 here, so the copy stays inside the image. With 12 bytes it replaces
    // edgeLeft to valueUm, and teachValue onwards decode back to what they were.
    std::memcpy(image.data(), b, length);
    Decode(image.data());
}

void MeasurementFrame::Decode(const std::uint8_t* image) {
    edgeLeft = GetU16(image + 0);
    edgeRight = GetU16(image + 2);
    value = GetU16(image + 4);
    edgeCount = GetU16(image + 6);
    // Four bytes wide, so the next field starts at 12, not 10.
    valueUm = GetU32(image + 8);
    teachValue = GetU16(image + 12);
    sideLeft = GetU16(image + 14);
    sideRight = GetU16(image + 16);
    valueMax = GetU16(image + 18);
    valueMin = GetU16(image + 20);
    inputState = GetU16(image + 22);
    reserved24 = GetU16(image + 24);
    actualPower = GetU16(image + 26);
    actualExposure = GetU16(image + 28);
    tolerance = GetU16(image + 30);
    cycleTime = GetU32(image + 32);
    peak1Begin = GetU16(image + 36);
    peak1End = GetU16(image + 38);
    peak2Begin = GetU16(image + 40);
    peak2End = GetU16(image + 42);
    temperature = GetU16(image + 44);
    reserved46 = GetU16(image + 46);
}

std::array<std::uint8_t, kMeasurementFrameSize> MeasurementFrame::Pack() const {
    std::array<std::uint8_t, kMeasurementFrameSize> b{};
    PutU16(&b[0], edgeLeft);
    PutU16(&b[2], edgeRight);
    PutU16(&b[4], value);
    PutU16(&b[6], edgeCount);
    PutU32(&b[8], valueUm);
    PutU16(&b[12], teachValue);
    PutU16(&b[14], sideLeft);
    PutU16(&b[16], sideRight);
    PutU16(&b[18], valueMax);
    PutU16(&b[20], valueMin);
    PutU16(&b[22], inputState);
    PutU16(&b[24], reserved24);
    PutU16(&b[26], actualPower);
    PutU16(&b[28], actualExposure);
    PutU16(&b[30], tolerance);
    PutU32(&b[32], cycleTime);
    PutU16(&b[36], peak1Begin);
    PutU16(&b[38], peak1End);
    PutU16(&b[40], peak2Begin);
    PutU16(&b[42], peak2End);
    PutU16(&b[44], temperature);
    PutU16(&b[46], reserved46);
    return b;
}

// The caller must supply 512 bytes: sample 255 is read from offset 510.
void VideoFrame::Unpack(const std::uint8_t* b) {
    for (std::size_t i = 0; i < kVideoSamples; ++i) samples[i] = GetU16(b + 2 * i);
}

}  // namespace kvor::measure
