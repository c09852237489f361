// The style sheet and the behaviour block of the browser script. Both are
// real files in the source tree (style.css, script.js) that the build embeds
// unchanged, so every page can carry them inline and work on its own from
// disk.
#pragma once

#include <string_view>

namespace kessalo {

// The whole style sheet of the site.
extern const std::string_view CSS;

// The part of every page's script that is the same on all pages; it follows
// the page's data constants.
extern const std::string_view SCRIPT_BEHAVIOUR;

}  // namespace kessalo
