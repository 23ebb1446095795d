/*
 * Asks the sensor to teach and takes its answer over as the system's parameter set. TeachSetpoint
 * builds on Teach and updates the window after a success; a failure leaves the set and the
 * displays as they were and shows just the status.
 */
#include "params/Teach.h"

#include "params/ParameterRules.h"
#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::params {

using namespace services;

int Teach(link::Session& c) {
    auto& sys = c.sys;
    sys.status = "TEACH new setpoint value ...";
    int result = -1;
    if (Exchange(c, kOrderTeach)) {
        sys.status += " -> Ok!";
        sys.params.Unpack(c.link.Data());  // a short answer leaves zeros
        result = 0;
    } else {
        sys.status = ByCommType(c, "Teach-Error:Timeout RS232-Line!",
                                "Teach-Error:Timeout TCP-Server-error!");
    }
    c.report.ShowStatus(sys.status.View());
    return result;
}

int TeachSetpoint(link::Context& c) {
    const int result = Teach(c);
    if (result != 0) return result;
    const auto& sys = c.sys;
    const int teach = sys.params[params::kTeachValue];
    c.ui.SetInt(core::Ctl::TeachValue, teach);
    c.ui.SetDouble(core::Ctl::TeachMm,
                   params::TeachMm(sys.params, sys.slopeUmPerPixel, sys.calib.umOffset));
    // Cursor 1 marks the teach value; 2 and 3 belong to evaluation begin and end.
    c.ui.SetWindowCursor(1, teach, 0.75);
    return result;
}

}  // namespace kvor::params
