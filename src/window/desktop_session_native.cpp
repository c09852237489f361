// Windows and macOS always give a process started by a user a desktop to
// show a window on.
#include "window/desktop_session.h"

namespace kessalo {

bool desktop_session_available() { return true; }

}  // namespace kessalo
