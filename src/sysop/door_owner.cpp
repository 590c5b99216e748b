#include "sysop/door_owner.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace sysop {

OwnerStep OwnerStepFor(uid_t toolUser, uid_t owner, bool writes) {
  if (toolUser == owner) return OwnerStep::AsIs;
  if (toolUser == 0) return OwnerStep::Become;
  return writes ? OwnerStep::Refuse : OwnerStep::AsIs;
}

bool BecomeOwner(uid_t owner, gid_t group, std::string& why) {
  const struct passwd* account = ::getpwuid(owner);
  // The groups first: once the user is given up, they cannot be changed.
  const gid_t primary = account != nullptr ? account->pw_gid : group;
  const bool grouped = account != nullptr ? ::initgroups(account->pw_name, primary) == 0 : ::setgroups(0, nullptr) == 0;
  if (!grouped || ::setgid(primary) != 0 || ::setuid(owner) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // A user given up for good cannot be taken back.
  if (::setuid(0) == 0 && owner != 0) {
    why = "root could be taken back";
    return false;
  }
  return true;
}

std::string UserName(uid_t user) {
  const struct passwd* account = ::getpwuid(user);
  return account != nullptr ? std::string(account->pw_name) : std::to_string(user);
}

}  // namespace sysop
