#include "params/Transfer.h"

#include "services/Commands.h"

namespace kvor::params {

using measure::MemoryTarget;

void SendParameterSet(link::Context& c, MemoryTarget target) {
    const auto order =
        target == MemoryTarget::Eeprom ? services::kOrderWriteEeprom : services::kOrderWriteRam;
    const auto block = c.sys.params.Pack();
    c.link.PrepareRequest(order, 0, block.data(), kParameterBlockSize);
    const bool ok = c.link.ExchangeRequest(link::kHeaderSize + kParameterBlockSize) == 1;
    c.sys.status = ok ? "Transmission successful - Line Ok!" : "Transmission error [SEND]!";
    c.ui.ShowStatus(c.sys.status.View());
}

void GetParameterSet(link::Context& c, MemoryTarget target) {
    auto& status = c.sys.status;
    if (target == MemoryTarget::File) {
        status = "Parameter-frame received from file!";
    } else {
        const auto order =
            target == MemoryTarget::Eeprom ? services::kOrderReadEeprom : services::kOrderReadRam;
        c.link.PrepareRequest(order, 0, nullptr, 0);
        if (c.link.ExchangeRequest(link::kHeaderSize) != 1) {
            status = "Timeout-RS-232...";
            c.ui.ShowStatus(status.View());
            return;
        }
        // A short answer leaves zeros: the receive buffer is cleared before every exchange.
        c.sys.params.Unpack(c.link.Data());
        status = "Parameter-frame received! - Line Ok!";
    }
    c.ui.ShowStatus(status.View());
}

void LockSensorControls(link::Context& c, int lock) {
    const bool locked = lock != 0;
    c.ui.SetErrorColour(locked);
    using app::Ctl;
    for (Ctl ctl : {Ctl::Send, Ctl::Get, Ctl::Video, Ctl::Run, Ctl::Reset, Ctl::Teach})
        c.ui.SetDimmed(ctl, locked);
}

}  // namespace kvor::params
