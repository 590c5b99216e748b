// Whose files the tool writes. The door's files must stay the door's: a
// file the tool makes as root (Quabbler.Pwd, mode 0600) is one the door,
// running as its own user, can neither read nor write. The tool takes the
// owner of the door directory for the user the door runs as.
#pragma once

#include <string>
#include <sys/types.h>

namespace sysop {

enum class OwnerStep {
  AsIs,    // the tool runs as the directory's owner, or changes nothing
  Become,  // root: the rest of the run as the directory's owner
  Refuse,  // another user would leave files the door's user cannot use
};

// What to do for a tool running as `toolUser` in a directory of `owner`,
// for a command that writes files (`writes`) or only reads them. Root
// becomes the owner for every command, so that `check` tests what the
// door's user may write.
OwnerStep OwnerStepFor(uid_t toolUser, uid_t owner, bool writes);

// Becomes `owner` for good (its groups from the password file, or `group`
// alone for an owner it does not list): every file made from now on is
// the owner's. False with `why` when the system refuses.
bool BecomeOwner(uid_t owner, gid_t group, std::string& why);

// The user's name, or its number when the password file has none.
std::string UserName(uid_t user);

}  // namespace sysop
