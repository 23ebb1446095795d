/*
 * Translates between fault kinds and names by searching kFaultNames, so one table serves both
 * directions.
 */
#include "Options.h"

namespace kvor::sim {

std::optional<FaultKind> FaultKindFromName(std::string_view name) {
    for (const auto& entry : kFaultNames)
        if (entry.name == name) return entry.kind;
    return std::nullopt;
}

std::string_view FaultKindName(FaultKind kind) {
    for (const auto& entry : kFaultNames)
        if (entry.kind == kind) return entry.name;
    // Reached only for a kind without a table entry.
    return "?";
}

}  // namespace kvor::sim
