// The leak check of a build with LeakSanitizer, run where the program ends.
// The door ends through std::_Exit, which skips the check the sanitizer
// would make at a normal exit; the build links the check or nothing.
#pragma once

namespace platform {

// Reports the memory no pointer reaches any more and ends the program if
// there is any (a sanitizer build); does nothing in any other build.
void CheckForLeaks();

}  // namespace platform
