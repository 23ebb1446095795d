#include "params/Transfer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "params/ParameterControls.h"
#include "params/ParameterFile.h"
#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::params {

using core::Ctl;
using link::Context;
using link::Event;
using link::Session;
using measure::MemoryTarget;

bool SendParameterSet(Session& c, MemoryTarget target) {
    const auto order =
        target == MemoryTarget::Eeprom ? services::kOrderWriteEeprom : services::kOrderWriteRam;
    const auto block = c.sys.params.Pack();
    const bool ok = services::Exchange(c, order, 0, block.data(), kParameterBlockSize);
    c.sys.status = ok ? "Transmission successful - Line Ok!" : "Transmission error [SEND]!";
    c.report.ShowStatus(c.sys.status.View());
    return ok;
}

bool ReadParameterSet(Session& c, MemoryTarget target) {
    const auto order =
        target == MemoryTarget::Eeprom ? services::kOrderReadEeprom : services::kOrderReadRam;
    if (!services::Exchange(c, order)) {
        c.sys.status = "Timeout-RS-232...";  // the set stays as it was
        return false;
    }
    // A short answer leaves zeros: the receive buffer is cleared before every exchange.
    c.sys.params.Unpack(c.link.Data());
    c.sys.status = "Parameter-frame received! - Line Ok!";
    return true;
}

void GetParameterSet(Context& c, MemoryTarget target) {
    auto& sys = c.sys;
    const bool fromSensor = target != MemoryTarget::File;
    if (!fromSensor) {
        sys.status = "Parameter-frame received from file!";
    } else if (!ReadParameterSet(c, target)) {
        // The controls keep their values.
        c.ui.ShowStatus(sys.status.View());
        return;
    }
    // Idle, a fresh set from the sensor brings up the video graph (a teach waiting for a
    // loop leaves the charts as they are).
    if (fromSensor && sys.run.runState == 1 && sys.run.teachRequest == 0) c.ui.ShowRollChart(false);
    ShowParameterSet(c);
    c.ui.ShowStatus(sys.status.View());
}

namespace {
constexpr Ctl kSensorButtons[] = {Ctl::Send, Ctl::Get,   Ctl::Video,
                                  Ctl::Run,  Ctl::Reset, Ctl::Teach};
}  // namespace

void LockSensorControls(Context& c, int lock) {
    const bool locked = lock != 0;
    c.sys.sensorLocked = locked;
    c.sys.fileErrorRed = false;
    c.report.SetErrorColour(locked);
    for (Ctl ctl : kSensorButtons) c.ui.SetDimmed(ctl, locked);
}

bool KeptDimmedByLock(const core::System& sys, Ctl ctl) {
    return sys.sensorLocked && std::find(std::begin(kSensorButtons), std::end(kSensorButtons),
                                         ctl) != std::end(kSensorButtons);
}

void ShowFileError(Session& c, std::string_view text) {
    c.sys.fileErrorRed = true;
    c.report.SetErrorColour(true);
    c.report.ShowStatus(text);
}

void EndFileErrorColour(Session& c) {
    if (!std::exchange(c.sys.fileErrorRed, false)) return;
    c.report.SetErrorColour(c.sys.sensorLocked);
}

namespace {

constexpr const char* kFileFilter = "*.ini";
constexpr const char* kFileTitle = "K-VOR-MX-Series Parameter-File";

std::string SelectParameterFile(Context& c, bool save) {
    return c.ui.SelectFile(save, c.sys.programDir, kParameterFileName, kFileFilter, kFileTitle);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A failed file operation is shown in red; after a good one the colour follows the lock.
void ShowFileOutcome(Session& c, bool ok, std::string_view text) {
    if (!ok) {
        ShowFileError(c, text);
        return;
    }
    c.sys.fileErrorRed = false;
    c.report.SetErrorColour(c.sys.sensorLocked);
    c.report.ShowStatus(text);
}

// Writes the file; a write that failed says so, the previous file stays as it was.
bool Save(Session& c, const std::string& path) {
    if (WriteParameterFile(c.sys.params, path)) return true;
    ShowFileOutcome(c, false, "Parameter saving to file failed!");
    return false;
}

// Every outcome is shown: the SEND press's "Transmit parameter-frame ..." must not stay.
void SaveToFile(Context& c) {
    const std::string path = SelectParameterFile(c, true);
    if (path.empty()) {
        c.report.ShowStatus("Parameter saving to file failed!");
        return;
    }
    if (!FileExists(path)) {
        if (Save(c, path)) ShowFileOutcome(c, true, "Parameter saved to file!");
        return;
    }
    if (!c.ui.Confirm("ATTENTION!", "Parameter-File already exists - overwrite ?")) {
        c.report.ShowStatus("Parameter not saved to file!");
        return;
    }
    if (Save(c, path)) ShowFileOutcome(c, true, "Parameter saved to file!");
}

// The file's values are in the record at once; showing them may wait for a running loop. A
// file that is unreadable, cut off, not a parameter file or holds a value that is no field
// value changes nothing.
bool LoadFromFile(Context& c) {
    const std::string path = SelectParameterFile(c, false);
    if (path.empty()) {
        c.report.ShowStatus("Parameter not read from file!");
        return false;
    }
    const ParameterFileResult result = ReadParameterFile(c.sys.params, path);
    if (!result.Ok()) {
        ShowFileOutcome(c, false, ParameterFileMessage(result));
        return false;
    }
    ShowFileOutcome(c, true, "Parameter read from file!");
    return true;
}

Ctl RadioOf(MemoryTarget t) {
    switch (t) {
        case MemoryTarget::Eeprom:
            return Ctl::RadioEeprom;
        case MemoryTarget::File:
            return Ctl::RadioFile;
        default:
            return Ctl::RadioRam;
    }
}

// A target button changed. Switched on, its target is chosen and the others go off.
// Switched off by the user, with none left on, RAM is chosen and switched on again; an off
// that only follows another button going on leaves the choice to that button.
void TargetButtonChanged(Context& c, MemoryTarget target) {
    auto& ui = c.ui;
    const Ctl self = RadioOf(target);
    if (ui.GetInt(self) != 0) {
        c.sys.run.memoryTarget = target;
        for (MemoryTarget other : {MemoryTarget::Ram, MemoryTarget::Eeprom, MemoryTarget::File})
            if (other != target) ui.SetInt(RadioOf(other), 0);
        return;
    }
    for (Ctl other : {Ctl::RadioRam, Ctl::RadioEeprom, Ctl::RadioFile})
        if (other != self && ui.GetInt(other) != 0) return;
    c.sys.run.memoryTarget = MemoryTarget::Ram;
    ui.SetInt(Ctl::RadioRam, 1);
}

}  // namespace

int CC_BTNSend(Context& c, Event e) {
    auto& run = c.sys.run;
    switch (e) {
        case Event::LeftClick:
            EndFileErrorColour(c);
            c.report.ShowStatus("Transmit parameter-frame ...");
            break;
        case Event::RightClick:
            c.ui.ToggleHelpBox(
                Ctl::Send,
                "SEND-BUTTON:\nSend parameter-frame to EEPROM- or\nRAM-memory of the sensor!");
            break;
        case Event::Commit:
            if (run.memoryTarget == MemoryTarget::File) {
                ReadParameterControls(c);
                SaveToFile(c);
                break;
            }
            switch (services::HowToService(c)) {
                case services::Servicing::Now:
                    ReadParameterControls(c);
                    run.sendRequest = 0;
                    if (SendParameterSet(c, run.memoryTarget)) c.ui.ParameterSetSent();
                    break;
                case services::Servicing::Loop:
                    ReadParameterControls(c);
                    run.sendRequest = 1;
                    break;
                case services::Servicing::Busy:
                    break;
            }
            break;
        default:
            break;
    }
    return 0;
}

int CC_BTNGet(Context& c, Event e) {
    auto& run = c.sys.run;
    switch (e) {
        case Event::LeftClick:
            EndFileErrorColour(c);
            c.report.ShowStatus("Waiting for parameter-frame ...");
            break;
        case Event::RightClick:
            c.ui.ToggleHelpBox(
                Ctl::Get,
                "GET-BUTTON:\nGet parameter-frame of sensor\nfrom EEPROM- or RAM-memory ...");
            break;
        case Event::Commit:
            if (run.memoryTarget == MemoryTarget::File) {
                // The file is read at once; only showing it may wait for a running loop.
                if (!LoadFromFile(c)) break;
                // A recording shows it at once too: it carries out no requests.
                if (run.runState == 1 || (run.loopActive && run.loopKind == 0)) {
                    run.getRequest = 0;
                    GetParameterSet(c, run.memoryTarget);
                } else {
                    run.getRequest = 1;
                }
                break;
            }
            switch (services::HowToService(c)) {
                case services::Servicing::Now:
                    run.getRequest = 0;
                    GetParameterSet(c, run.memoryTarget);
                    break;
                case services::Servicing::Loop:
                    run.getRequest = 1;
                    break;
                case services::Servicing::Busy:
                    break;
            }
            break;
        default:
            break;
    }
    return 0;
}

int CC_RBTRam(Context& c, Event e) {
    if (e == Event::ValueChanged) TargetButtonChanged(c, MemoryTarget::Ram);
    return 0;
}

int CC_RBTEeprom(Context& c, Event e) {
    if (e == Event::ValueChanged) TargetButtonChanged(c, MemoryTarget::Eeprom);
    return 0;
}

int CC_RBTFile(Context& c, Event e) {
    if (e == Event::ValueChanged) TargetButtonChanged(c, MemoryTarget::File);
    return 0;
}

std::span<const link::Binding> TransferBindings() {
    static constexpr link::Binding kBindings[] = {
        {Ctl::Send, CC_BTNSend},          {Ctl::Get, CC_BTNGet},        {Ctl::RadioRam, CC_RBTRam},
        {Ctl::RadioEeprom, CC_RBTEeprom}, {Ctl::RadioFile, CC_RBTFile},
    };
    return kBindings;
}

}  // namespace kvor::params
