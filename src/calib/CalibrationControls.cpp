#include "calib/CalibrationControls.h"

#include <algorithm>
#include <string>

#include "calib/CalibrationFile.h"
#include "calib/HardwareInfoControls.h"
#include "measure/Acquisition.h"
#include "params/Transfer.h"
#include "services/Commands.h"
#include "services/HardwareIdent.h"
#include "services/Requests.h"
#include "services/Xflash.h"

namespace kvor::calib {

using core::Ctl;
using link::Context;
using link::Event;
using link::Session;

namespace {

constexpr const char* kFileFilter = "*.dat";
constexpr const char* kFileTitle = "K-VOR-Calibration-File";

// The controls the normal view hides and the service view shows.
constexpr Ctl kServiceControls[] = {Ctl::CalRead, Ctl::CalWrite, Ctl::CalHeaderOption,
                                    Ctl::CalLookupOption};
// The calibration-data fields, editable in the service view only.
constexpr Ctl kCalibrationFields[] = {Ctl::CalFileButton, Ctl::CalHwType, Ctl::CalSerialNo,
                                      Ctl::CalOffset,     Ctl::CalSlope,  Ctl::CalRange,
                                      Ctl::CalDivisor,    Ctl::CalSize};

bool On(Context& c, Ctl ctl) { return c.ui.GetInt(ctl) != 0; }

void DimWriteUnlessChosen(Context& c) {
    c.ui.SetDimmed(Ctl::CalWrite, !On(c, Ctl::CalHeaderOption) && !On(c, Ctl::CalLookupOption));
}

// Linearisation view: only the switch, the fields and SEND/GET as they were.
void ShowLinearisationView(Context& c) {
    c.sys.serviceView = true;
    c.ui.SetVisible(Ctl::CalDescription, false);
    for (Ctl ctl : kServiceControls) c.ui.SetVisible(ctl, false);
    c.ui.SetVisible(Ctl::CalLinearisation, true);
}

// Leaving the service or linearisation view by the description box: fields and SEND/GET
// stay as they are.
void ShowDescriptionOnly(Context& c) {
    c.sys.serviceView = false;
    c.ui.SetVisible(Ctl::CalDescription, true);
    for (Ctl ctl : kServiceControls) c.ui.SetVisible(ctl, false);
    c.ui.SetVisible(Ctl::CalLinearisation, false);
}

// The linearisation view is for the sensor classes that have a lookup table.
bool HasLinearisation(const Context& c) { return c.sys.scaling.sensorClass <= 1; }

// Service view: the reverse of the normal view, with the Write button dimmed while both
// write options are off.
void ShowServiceView(Context& c) {
    c.sys.serviceView = true;
    c.ui.SetVisible(Ctl::CalDescription, false);
    for (Ctl ctl : kServiceControls) c.ui.SetVisible(ctl, true);
    DimWriteUnlessChosen(c);
    c.ui.SetVisible(Ctl::CalLinearisation, false);
    for (Ctl ctl : kCalibrationFields) c.ui.SetDimmed(ctl, false);
    // Parameters and calibration are not moved at the same time.
    c.ui.SetDimmed(Ctl::Send, true);
    c.ui.SetDimmed(Ctl::Get, true);
}

}  // namespace

void ShowCalibrationFields(Context& c, double slopeUmPerPixel) {
    const auto& h = c.sys.calib;
    // A type code the list does not know gets an item of its own, so it stays as it is.
    auto types = services::HardwareTypeItems();
    if (std::none_of(types.begin(), types.end(),
                     [&](const auto& t) { return t.second == h.hwType; }))
        types.emplace_back(std::to_string(h.hwType), h.hwType);
    c.ui.SetItems(Ctl::CalHwType, types);
    c.ui.SetInt(Ctl::CalSerialNo, h.serialNo);
    c.ui.SetInt(Ctl::CalHwType, h.hwType);
    c.ui.SetDouble(Ctl::CalOffset, h.umOffset);
    c.ui.SetDouble(Ctl::CalSlope, slopeUmPerPixel);
    c.ui.SetDouble(Ctl::CalRange, h.umRange);
    c.ui.SetInt(Ctl::CalDivisor, h.xfDivisor);
    c.ui.SetInt(Ctl::CalSize, h.xfSize);
    // What the fields now hold stands for this header's exact values.
    c.sys.calibShown = {h, ReadCalibrationFields(c), true};
}

CalibrationFieldValues ReadCalibrationFields(Context& c) {
    CalibrationFieldValues v;
    v.serialNo = c.ui.GetInt(Ctl::CalSerialNo);
    v.hwType = c.ui.GetInt(Ctl::CalHwType);
    v.umOffset = c.ui.GetDouble(Ctl::CalOffset);
    v.slope = c.ui.GetDouble(Ctl::CalSlope);
    v.umRange = c.ui.GetDouble(Ctl::CalRange);
    v.xfDivisor = c.ui.GetInt(Ctl::CalDivisor);
    v.xfSize = c.ui.GetInt(Ctl::CalSize);
    return v;
}

int ReadCalibrationRecord(Session& c) {
    std::uint8_t staging[services::kCalibrationHeaderSize] = {};
    const int read = services::ReadCalibrationHeader(c, staging, sizeof staging);
    if (read != 1) return read;
    c.sys.calib = services::CalibrationHeader::Unpack(staging);
    c.sys.slopeUmPerPixel = c.sys.calib.SlopeUmPerPixel();
    return read;
}

int ReadCalibrationFromSensor(Context& c) {
    const int read = ReadCalibrationRecord(c);
    if (read == 1) ShowCalibrationFields(c, c.sys.slopeUmPerPixel);
    return read;
}

void TakeCalibrationFields(Context& c) {
    const TakenCalibration taken =
        TakeCalibration(c.sys.calib, c.sys.calibShown, ReadCalibrationFields(c));
    c.sys.calib = taken.header;
    c.sys.slopeUmPerPixel = taken.slopeUmPerPixel;
}

void ShowNormalView(Context& c) {
    ShowDescriptionOnly(c);
    for (Ctl ctl : kCalibrationFields) c.ui.SetDimmed(ctl, true);
    // SEND and GET come back, unless the sensor lock keeps them dimmed.
    for (Ctl ctl : {Ctl::Send, Ctl::Get}) c.ui.SetDimmed(ctl, params::KeptDimmedByLock(c.sys, ctl));
}

int CC_PICBTNcalibfile(Context& c, Event e) {
    if (e != Event::Commit) return 0;
    auto& sys = c.sys;
    const std::string path =
        c.ui.SelectFile(false, sys.programDir, kCalibrationFileName, kFileFilter, kFileTitle);
    // The table and the header change together or not at all.
    std::string reason;
    if (!path.empty() && LoadCalibrationFile(path, sys.calib, sys.lookupTable, &reason)) {
        sys.calibrationFileLoaded = true;
        c.ui.SetText(Ctl::CalFile, path);
        ShowCalibrationFields(c, sys.calib.SlopeUmPerPixel());
        // Not the reason a file before it was refused.
        sys.status = "Calibration file loaded: " + path;
        c.report.ShowStatus(sys.status.View());
    } else {
        sys.calibrationFileLoaded = false;
        c.ui.SetText(Ctl::CalFile, kNoCalibrationFile);
        if (!path.empty()) {
            // Say why, so that the file can be mended.
            sys.status = "Calibration file not loaded: " + reason;
            c.report.ShowStatus(sys.status.View());
        }
    }
    return 0;
}

int CC_ReadXFLASH(Context& c, Event e) {
    if (e == Event::LeftClick) c.sys.run.runState = 1;  // a running acquisition stops first
    if (e != Event::Commit || link::RefusedWhileLinkInUse(c)) return 0;
    ReadCalibrationFromSensor(c);
    return 0;
}

int CC_WriteXFLASH(Context& c, Event e) {
    // A new attempt: the red text of a failed one goes.
    if (e == Event::LeftClick) c.report.SetErrorColour(false);
    // A click during a flash sequence would change the header being written or erase the
    // pages just written: refused.
    if (e != Event::Commit || link::RefusedDuringFlash(c)) return 0;
    const bool header = On(c, Ctl::CalHeaderOption);
    const bool lookup = On(c, Ctl::CalLookupOption);
    auto& run = c.sys.run;
    if (header) {
        TakeCalibrationFields(c);
        switch (services::HowToService(c)) {
            case services::Servicing::Now: {
                const int written = services::UpdateCalibrationHeader(c);
                run.writeCalibrationRequest = 0;
                // The failure stays in view; the table waits for the user's next attempt.
                if (written < 0) return 0;
                break;
            }
            case services::Servicing::Loop:
                run.writeCalibrationRequest = 1;  // the running loop writes it between two polls
                break;
            case services::Servicing::Busy:  // a recording or another exchange: the busy text
                return 0;
        }
    }
    if (lookup) {
        if (!c.sys.calibrationFileLoaded) {
            c.ui.ShowMessage("Info", "No valid calibration file selected!");
        } else if (run.loopActive || c.link.Busy()) {
            // Still inside a running acquisition: stop it and let the user repeat the
            // write, rather than send 16 requests that the busy link would refuse.
            run.runState = 1;
            link::ShowRefusal(c);
        } else {
            services::WriteLookupTable(c, c.sys.lookupTable);
            c.ui.SetInt(Ctl::CalLookupOption, 0);
            DimWriteUnlessChosen(c);
        }
    }
    return 0;
}

int CC_RBTHeader(Context& c, Event e) {
    if (e == Event::Commit) DimWriteUnlessChosen(c);
    return 0;
}

int CC_RBTLookup(Context& c, Event e) {
    // The table is written only while no acquisition runs.
    if (e == Event::ValueChanged && On(c, Ctl::CalLookupOption)) c.sys.run.runState = 1;
    if (e == Event::Commit) DimWriteUnlessChosen(c);
    return 0;
}

int CC_BINSWspicalibration(Context& c, Event e) {
    const int state = On(c, Ctl::CalLinearisation) ? 1 : 0;
    // The text names what the switch now asks for; the commit that follows sends it.
    if (e == Event::ValueChanged) {
        c.report.ShowStatus(state == 1 ? "Activate spi-linearisation ..."
                                       : "Deactivate spi-linearisation ...");
    }
    if (e != Event::Commit || link::RefusedDuringFlash(c)) return 0;
    if (services::SetLinearisation(c, static_cast<std::uint16_t>(state)) == 0 && state == 0) {
        // The service view stays on: the caption's next double click leads to normal.
        c.ui.SetVisible(Ctl::CalDescription, true);
        c.ui.SetVisible(Ctl::CalLinearisation, false);
    }
    return 0;
}

int CC_TEXTcalibration(Context& c, Event e) {
    if (e != Event::RightDoubleClick) return 0;
    if (c.sys.serviceView) {
        ShowNormalView(c);
    } else {
        ShowServiceView(c);
    }
    return 0;
}

int CC_TBOXcalib(Context& c, Event e) {
    if (e != Event::RightDoubleClick || !HasLinearisation(c)) return 0;
    if (c.sys.serviceView) {
        ShowDescriptionOnly(c);
    } else {
        ShowLinearisationView(c);
    }
    return 0;
}

std::span<const link::Binding> CalibrationBindings() {
    static constexpr link::Binding kBindings[] = {
        {Ctl::CalFileButton, CC_PICBTNcalibfile},
        {Ctl::CalRead, CC_ReadXFLASH},
        {Ctl::CalWrite, CC_WriteXFLASH},
        {Ctl::CalHeaderOption, CC_RBTHeader},
        {Ctl::CalLookupOption, CC_RBTLookup},
        {Ctl::CalLinearisation, CC_BINSWspicalibration},
        {Ctl::CalCaption, CC_TEXTcalibration},
        {Ctl::CalDescription, CC_TBOXcalib},
        {Ctl::HwInfoFile, CC_CBTNGenerateHWInfoFile},
    };
    return kBindings;
}

}  // namespace kvor::calib
