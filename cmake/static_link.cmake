# Static, non-PIE linking, for the program and the programs it is measured
# against.
#
# A -static link starts with crtbeginT.o, which registers the program's unwind
# tables with libgcc's registry (__register_frame_info) whenever the unwinder
# is linked in, as the C library's own cleanup code already brings it. From
# GCC 13 on the registry classifies every FDE at registration, at each
# start-up, which costs several times what the whole program does. A
# dynamic program registers nothing: the unwinder finds its tables with
# dl_iterate_phdr (or _dl_find_object) and the PT_GNU_EH_FRAME header, which
# work in a static program too. So the linker adds that header, and the two
# registry calls of the start file go to empty functions (static_start.c);
# i386's start file calls the _bases forms.
# Linking crtbegin.o in place of crtbeginT.o costs the same; -static-pie
# pays for relocating itself at start-up. Harmless where the start file
# registers nothing (ARM's own unwind tables) or where registering is cheap
# (GCC 12).
function(quill_rig_link_static target)
  if(NOT TARGET quill_rig_static_start)
    add_library(quill_rig_static_start OBJECT ${PROJECT_SOURCE_DIR}/src/base/static_start.c)
  endif()
  target_link_libraries(${target} PRIVATE quill_rig_static_start)
  target_link_options(${target} PRIVATE -static -Wl,--eh-frame-hdr
                      -Wl,--wrap=__register_frame_info -Wl,--wrap=__deregister_frame_info
                      -Wl,--wrap=__register_frame_info_bases
                      -Wl,--wrap=__deregister_frame_info_bases)
endfunction()
