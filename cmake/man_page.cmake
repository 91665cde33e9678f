# man_page.cmake - lumiro_man_page(NAME SOURCE): the manual page NAME.1.gz
# made from its scdoc SOURCE in the current binary directory, as part of
# every build (target NAME_man).  Sets NAME_MAN_PAGE to the file, or leaves
# it unset, with a warning, when scdoc (Debian package scdoc) is missing.
find_program(LUMIRO_SCDOC scdoc)
function(lumiro_man_page name source)
  if(NOT LUMIRO_SCDOC)
    message(WARNING "scdoc not found (Debian package scdoc): the manual page ${name}.1 is not made")
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND sh -c "\"$0\" < \"$1\" | gzip -9n > \"$2\"" ${LUMIRO_SCDOC} ${source} ${page}
    DEPENDS ${source}
    COMMENT "Making the manual page ${name}.1"
    VERBATIM)
  add_custom_target(${name}_man ALL DEPENDS ${page})
  set(${name}_MAN_PAGE ${page} PARENT_SCOPE)
endfunction()
