# What an install from this build tree put in each destination (the prefix
# below DESTDIR): its files, and the directories that did not exist before
# it. install_manifest.txt holds only the last install, whatever its prefix,
# and none of the directories, so removal could not undo an install from it.
#
# cmake_install.cmake includes this file and calls quill_rig_install_begin
# before the first file and quill_rig_install_end after the last, in its own
# scope; the uninstall script made at configure time calls
# quill_rig_uninstall. QUILL_RIG_RECORDS names the directory of the records.

# PATH below DESTDIR, as cmake --install places a file there, made absolute:
# a relative DESTDIR or prefix is taken from the working directory.
function(quill_rig_below_destdir out path)
  get_filename_component(path "${path}" ABSOLUTE)
  get_filename_component(path "$ENV{DESTDIR}${path}" ABSOLUTE)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The destination of an install to PREFIX.
function(quill_rig_destination out prefix)
  quill_rig_below_destdir(dest "${prefix}")
  set(${out} "${dest}" PARENT_SCOPE)
endfunction()

function(quill_rig_record_path out destination)
  string(SHA1 key "${destination}")
  string(SUBSTRING "${key}" 0 16 key)
  set(${out} "${QUILL_RIG_RECORDS}/${key}.cmake" PARENT_SCOPE)
endfunction()

# Reads the record of DESTINATION, if any, into quill_rig_files and
# quill_rig_created_dirs, in the caller's scope.
macro(quill_rig_read_record destination)
  set(quill_rig_files "")
  set(quill_rig_created_dirs "")
  quill_rig_record_path(quill_rig_record "${destination}")
  if(EXISTS "${quill_rig_record}")
    include("${quill_rig_record}")
  endif()
endmacro()

# DIRS: every directory the install puts a file in, relative to the prefix
# (or absolute). Notes those of them, and of their parents, that do not exist
# yet; those that an earlier install here created stay noted.
macro(quill_rig_install_begin dirs)
  quill_rig_destination(quill_rig_dest "${CMAKE_INSTALL_PREFIX}")
  quill_rig_read_record("${quill_rig_dest}")
  set(quill_rig_install_dirs "")
  foreach(quill_rig_dir IN ITEMS ${dirs})
    if(IS_ABSOLUTE "${quill_rig_dir}")
      quill_rig_below_destdir(quill_rig_dir "${quill_rig_dir}")
    else()
      set(quill_rig_dir "${quill_rig_dest}/${quill_rig_dir}")
    endif()
    list(APPEND quill_rig_install_dirs "${quill_rig_dir}")
    while(NOT EXISTS "${quill_rig_dir}" AND NOT IS_SYMLINK "${quill_rig_dir}"
          AND IS_ABSOLUTE "${quill_rig_dir}")
      list(APPEND quill_rig_created_dirs "${quill_rig_dir}")
      get_filename_component(quill_rig_dir "${quill_rig_dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES quill_rig_created_dirs)
endmacro()

# Writes the record: the files of this install and of earlier ones here.
# Fails when a file went to a directory that DIRS did not name, whose
# creation the record would miss.
macro(quill_rig_install_end)
  # The manifest names each file below the prefix, without DESTDIR.
  foreach(quill_rig_path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    quill_rig_below_destdir(quill_rig_path "${quill_rig_path}")
    get_filename_component(quill_rig_dir "${quill_rig_path}" DIRECTORY)
    # list(FIND), not IN_LIST: the install script sets no policies.
    list(FIND quill_rig_install_dirs "${quill_rig_dir}" quill_rig_found)
    if(quill_rig_found EQUAL -1)
      message(FATAL_ERROR "${quill_rig_path} is installed to a directory that "
              "the install record does not name (cmake/packaging.cmake)")
    endif()
    list(APPEND quill_rig_files "${quill_rig_path}")
  endforeach()
  list(REMOVE_DUPLICATES quill_rig_files)
  set(quill_rig_text "# Written by cmake --install; read by uninstall.cmake.\n")
  foreach(quill_rig_var IN ITEMS quill_rig_files quill_rig_created_dirs)
    string(APPEND quill_rig_text "set(${quill_rig_var}\n")
    foreach(quill_rig_path IN LISTS ${quill_rig_var})
      string(APPEND quill_rig_text "  [==[${quill_rig_path}]==]\n")
    endforeach()
    string(APPEND quill_rig_text ")\n")
  endforeach()
  file(WRITE "${quill_rig_record}" "${quill_rig_text}")
endmacro()

# Removes what the installs from this build tree put below PREFIX (below
# DESTDIR, if set): every file, then every directory they created that is
# left empty, deepest first. A directory that holds anything else stays.
function(quill_rig_uninstall prefix)
  quill_rig_destination(dest "${prefix}")
  quill_rig_read_record("${dest}")
  if(NOT EXISTS "${quill_rig_record}")
    message(FATAL_ERROR "Nothing from this build tree is installed in ${dest}")
  endif()
  foreach(file IN LISTS quill_rig_files)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(STATUS "Removing: ${file}")
      file(REMOVE "${file}")
      if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(FATAL_ERROR "Cannot remove ${file}")
      endif()
    endif()
  endforeach()
  # A directory sorts before everything below it.
  list(SORT quill_rig_created_dirs ORDER DESCENDING)
  foreach(dir IN LISTS quill_rig_created_dirs)
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
      execute_process(COMMAND rmdir -- "${dir}" RESULT_VARIABLE failed ERROR_QUIET)
      if(failed)
        message(STATUS "Keeping: ${dir} (not empty)")
      else()
        message(STATUS "Removing: ${dir}/")
      endif()
    endif()
  endforeach()
  file(REMOVE "${quill_rig_record}")
endfunction()
