#include "sysop/door_owner.h"

#include <gtest/gtest.h>

namespace {

// Who the tool runs as, whose the door directory is, and whether the
// command writes: what it does.
TEST(DoorOwner, RootBecomesTheOwnerAndAnotherUserMayOnlyRead) {
  using sysop::OwnerStep;
  const struct {
    uid_t tool;
    uid_t owner;
    bool writes;
    OwnerStep step;
  } cases[] = {
      {1000, 1000, true, OwnerStep::AsIs},    // the door's user itself
      {0, 0, true, OwnerStep::AsIs},          // a door run as root
      {0, 1000, true, OwnerStep::Become},     // root in the door's directory
      {0, 1000, false, OwnerStep::Become},    // root's check sees what the door's user may write
      {1001, 1000, true, OwnerStep::Refuse},  // another user would leave files the door cannot use
      {1001, 0, true, OwnerStep::Refuse},
      {1001, 1000, false, OwnerStep::AsIs},   // a look changes nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sysop::OwnerStepFor(c.tool, c.owner, c.writes), c.step) << c.tool << " " << c.owner << " " << c.writes;
  }
}

}  // namespace
