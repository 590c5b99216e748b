// The top ten and the score bulletins. Each returns the tool's exit code.
#pragma once

#include "sysop/text_out.h"

namespace sysop {

int ShowTopTenTable(Output& output);
int ResetTopTenTable(Output& output);
int RebuildBulletins(Output& output);

}  // namespace sysop
