# The one reader of cmake/architectures. Included, it defines
# quill_rig_architecture(); run as a script (cmake -P), it prints the table as
# "ARCH TRIPLE EMULATOR..." lines, EMULATOR being the qemu-user program's
# names, for the scripts that install a compiler and an emulator per
# architecture.

# quill_rig_architecture(ARCH TRIPLE_VAR EMULATOR_VAR): the GNU triple of ARCH
# and the names of its emulator program, qemu-user-static's, then
# qemu-user's (some releases ship only that one, with the plain names); both
# empty when the table has no ARCH. Sets QUILL_RIG_ARCHITECTURES to every
# name of the table.
function(quill_rig_architecture arch triple_var emulator_var)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/architectures" rows REGEX "^[a-z]")
  set(names "")
  set(triple "")
  set(emulator "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE " +" ";" row "${row}")
    list(GET row 0 name)
    list(APPEND names ${name})
    if(name STREQUAL arch)
      list(GET row 1 triple)
      list(GET row 2 emulator)
      set(emulator qemu-${emulator}-static qemu-${emulator})
    endif()
  endforeach()
  set(${triple_var} "${triple}" PARENT_SCOPE)
  set(${emulator_var} "${emulator}" PARENT_SCOPE)
  set(QUILL_RIG_ARCHITECTURES "${names}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quill_rig_architecture("" triple emulator)
  foreach(arch IN LISTS QUILL_RIG_ARCHITECTURES)
    quill_rig_architecture(${arch} triple emulator)
    list(JOIN emulator " " emulator)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${arch} ${triple} ${emulator}")
  endforeach()
endif()
