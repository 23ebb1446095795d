#pragma once
// Opening the channels, identifying the sensor, and the CONNECT and DISCONNECT buttons.
#include <string_view>

#include "link/Context.h"

namespace kvor::link {

std::string_view SerialErrorText(int code);
std::string_view TcpErrorText(int code);

int OpenSerialChannel(Context& c, std::uint16_t port, std::uint16_t baudIndex);
int OpenTcpChannel(Context& c);

int EchoCheck(Context& c);
int ReadFirmwareInfo(Context& c);
int ReadHardwareInfo(Context& c);
int ReadCalibrationHeader(Context& c, std::uint8_t* destination, std::size_t length);
void GetParameterSetFromRam(Context& c);
int IdentifySensor(Context& c);

// The RAM/EEPROM/FILE-independent part of the parameter lock: colours and sensor buttons.
void LockSensorControls(Context& c, int lock);
void UpdateUiState(Context& c);

int CC_CBTNTryToConnect(Context& c, Event e);
int CC_CBTNDisconnect(Context& c, Event e);

// Version text of a firmware text: piece 1 "." piece 2, three blanks, piece 4.
std::string MakeVersionText(std::string_view firmwareText);

}  // namespace kvor::link
