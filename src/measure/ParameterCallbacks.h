#pragma once
// The controls of the evaluation and optics pages. Edits stay in the controls until the
// next SEND or file save; these callbacks keep dependent controls consistent, update the
// millimetre displays and the threshold line at once, and show each control's help on a
// right click. TEACH also starts the teach command.
#include <span>

#include "link/Context.h"

namespace kvor::measure {

// Evaluation page
int CC_DROPevalmode(link::Context& c, link::Event e);
int CC_DROPpolarity(link::Context& c, link::Event e);
int CC_DROPoutmode(link::Context& c, link::Event e);
int CC_DROPaverage(link::Context& c, link::Event e);
int CC_DROPanaMode(link::Context& c, link::Event e);
int CC_DROPzoomMode(link::Context& c, link::Event e);
int CC_DROPworkmode(link::Context& c, link::Event e);
int CC_NEDITToleranceUP(link::Context& c, link::Event e);
int CC_NEDITToleranceLO(link::Context& c, link::Event e);
int CC_NEDITTeach(link::Context& c, link::Event e);
int CC_ButtonTeach(link::Context& c, link::Event e);

// Optics page
int CC_SLIDEpower(link::Context& c, link::Event e);
int CC_SLIDEIntegrationTime(link::Context& c, link::Event e);
int CC_SLIDEVideoThreshold(link::Context& c, link::Event e);
int CC_DROP_PowerMode(link::Context& c, link::Event e);
int CC_DROP_VideoSmooth(link::Context& c, link::Event e);
int CC_DROP_TrigMode(link::Context& c, link::Event e);
int CC_DROPbackmode(link::Context& c, link::Event e);
int CC_DROPhardware(link::Context& c, link::Event e);
int CC_DROPopMode(link::Context& c, link::Event e);

// The twenty page controls and their callbacks.
std::span<const link::Binding> ParameterBindings();

}  // namespace kvor::measure
