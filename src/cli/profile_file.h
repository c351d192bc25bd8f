#pragma once

#include <QString>

#include "cli/commands.h"
#include "profile/profile.h"

namespace tqm {

// Reads the profile file named by the command's --profile; kExitOk with `profile` set, or the
// refusal already reported: no such option given, a file that cannot be read (kExitUsage), or
// every reason the text is not a profile, one line each, "FILE: reason" (kExitUsage).
int LoadProfileFile(CommandContext& c, const QString& file, Profile& profile);

}  // namespace tqm
