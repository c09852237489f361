// Whether a window can be shown at all. Qt aborts the process when it finds
// no display, so the entry asks first; the build picks the file for the
// operating system.
#pragma once

namespace kessalo {

// False when the process has no graphical desktop to show a window on.
bool desktop_session_available();

}  // namespace kessalo
