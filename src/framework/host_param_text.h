// A parameter's value as text for a host, and the value a host's text
// names: every format binding shows and reads its parameters through these
// two, so the hosts of all formats see the same texts and units.
#pragma once

#include "framework/bounded_string.h"
#include "framework/iparam.h"

namespace qm {

// The text of a normalised value, with the parameter's unit where it has
// one.
void hostParamText(const IParam& param, double normalized, BoundedString& out);

// The normalised value a host's text names, constrained to the parameter.
// False, with normalized untouched, for a text that names no value.
bool hostParamFromText(const IParam& param, const char* text, double& normalized);

} // namespace qm
