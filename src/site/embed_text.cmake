# Turns a text file into a C++ source file that defines one std::string_view
# constant holding the file's bytes unchanged. Runs as a CMake script, so
# the build needs no shell:
#   cmake -DINPUT=style.css -DOUTPUT=style_css.cpp -DSYMBOL=CSS -P embed_text.cmake
# The bytes are written as character literals rather than one string literal,
# which keeps clear of compilers' limits on literal length and of any text
# in the file that could end a raw string.
foreach(required INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_text.cmake needs -D${required}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Twelve bytes to a line (CMake's expressions know no counted repetition).
string(REPEAT "'\\\\x..'," 12 line_of_bytes)
string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
get_filename_component(source_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}"
"// Generated from ${source_name} by embed_text.cmake; edit ${source_name} instead.
#include \"site/site_assets.h\"

namespace kessalo {

namespace {

// The file's bytes and a terminating zero, so that an empty file still
// gives a valid array.
constexpr char kBytes[] = {
    ${bytes}'\\0'};

}  // namespace

const std::string_view ${SYMBOL}{kBytes, sizeof kBytes - 1};

}  // namespace kessalo
")
