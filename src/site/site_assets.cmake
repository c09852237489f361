# The style sheet and the behaviour block of the browser script stay real
# files here; the build turns each into a generated source of kessalo_site
# and regenerates it whenever the file (or the embedding script) changes.
function(kessalo_embed_text target input symbol)
  string(MAKE_C_IDENTIFIER "${input}" stem)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${input}"
            "-DOUTPUT=${output}" "-DSYMBOL=${symbol}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/embed_text.cmake"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${input}" "${CMAKE_CURRENT_SOURCE_DIR}/embed_text.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()

kessalo_embed_text(kessalo_site style.css CSS)
kessalo_embed_text(kessalo_site script.js SCRIPT_BEHAVIOUR)
