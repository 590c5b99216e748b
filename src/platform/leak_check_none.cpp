// The build without LeakSanitizer: nothing to check.
#include "platform/leak_check.h"

namespace platform {

void CheckForLeaks() {}

}  // namespace platform
