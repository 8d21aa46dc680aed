# Compiles every file of a folder into the program as a byte array, with a lookup by file name:
#   const wick_embedded_file *<prefix>_find(const char *name);
function(wick_embed_folder target folder prefix)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
  set(out ${CMAKE_BINARY_DIR}/generated/${prefix}.cpp)
  set(hdr ${CMAKE_BINARY_DIR}/generated/${prefix}.h)
  add_custom_command(OUTPUT ${out} ${hdr}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DPREFIX=${prefix} -DOUT=${out} -DHDR=${hdr}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake
    COMMENT "Embedding ${folder}")
  target_sources(${target} PRIVATE ${out})
endfunction()
