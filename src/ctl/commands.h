#pragma once
// The commands of zr58ctl. Each returns its exit status.

#include "console.h"
#include "ctlcommandline.h"

namespace zr58::ctl {

// The wait for a taximeter in ms, from --timeout (-1: for ever).
int timeoutMs(const CtlArguments& arguments);

int runCommand(const CtlArguments& arguments, const Console& console);

}  // namespace zr58::ctl
