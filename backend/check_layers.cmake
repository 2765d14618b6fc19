cmake_minimum_required(VERSION 3.25)
# Fails when a file of one backend layer includes a header of a layer that is not below it, or when a file outside
# the platform's system folders (platform/linux, platform/windows) opens or changes files itself instead of through
# the platform's folder handles.
# cmake -DROOT=<backend folder> -DRULES="layer:below,below;…" -P check_layers.cmake
if(NOT ROOT OR NOT RULES)
  message(FATAL_ERROR "usage: cmake -DROOT=DIR -DRULES=layer:below,…;… -P check_layers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(layers "")
foreach(rule IN LISTS RULES)
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(LENGTH parts count)
  set(allowed_${layer} "${layer}")
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE "," ";" below "${below}")
    list(APPEND allowed_${layer} ${below})
  endif()
  list(APPEND layers ${layer})
endforeach()

set(wrong_way "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" target "${line}")
      if(target IN_LIST layers AND NOT target IN_LIST allowed_${layer})
        string(STRIP "${line}" line)
        list(JOIN allowed_${layer} ", " allowed)
        list(APPEND wrong_way "  ${file}: ${line} (${layer} may include only ${allowed})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(wrong_way)
  list(JOIN wrong_way "\n" report)
  message(FATAL_ERROR "Includes going up the backend's layers:\n${report}")
endif()

# The calls that open, create, change or remove files by path, each choosing its own flags: the whole class the
# folder handles close (links followed, FIFOs waited on, modes left to chance).
set(changes "remove|remove_all|rename|copy|copy_file|copy_symlink|create_directory|create_directories")
set(changes "${changes}|create_directory_symlink|create_symlink|create_hard_link|resize_file|permissions")
set(raw_file_call "(filesystem|[^A-Za-z_]fs)::(${changes})[ \t]*\\(")
set(raw_file_call "${raw_file_call}|std::(i|o)?fstream|#[ \t]*include[ \t]*<(fstream|fcntl\\.h)>")
set(raw_file_call "${raw_file_call}|(^|[^A-Za-z_])fopen[ \t]*\\(|(^|[^A-Za-z0-9_>])::(open|openat|openat2|creat)[ \t]*\\(")
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
set(raw_calls "")
foreach(file IN LISTS sources)
  if(file MATCHES "^platform/(linux|windows)/")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" hits REGEX "${raw_file_call}")
  # A line holding ";" comes as several pieces: only those with the call are kept.
  foreach(line IN LISTS hits)
    string(STRIP "${line}" line)
    if(line MATCHES "${raw_file_call}")
      list(APPEND raw_calls "  ${file}: ${line}")
    endif()
  endforeach()
endforeach()

if(raw_calls)
  list(JOIN raw_calls "\n" report)
  message(FATAL_ERROR "Raw file calls outside backend/platform/linux and backend/platform/windows (open, create, "
                      "rename and remove through a platform::Folder instead):\n${report}")
endif()

# The portable layers build for Windows too: outside the platform bodies (platform/linux, platform/windows), no file
# includes a POSIX or Linux header or calls a POSIX-only function.
set(posix_headers "unistd\\.h|fcntl\\.h|sys/[^>]*|dirent\\.h|poll\\.h|pwd\\.h|spawn\\.h|dlfcn\\.h|netdb\\.h|arpa/[^>]*|netinet/[^>]*|linux/[^>]*|glib\\.h|gio/[^>]*|gtk/[^>]*|webkit2/[^>]*")
# Names no portable function shares, refused however they are called; a few more only as global calls (::kill).
set(posix_only "localtime_r|gmtime_r|fork|vfork|execv[pe]*|waitpid|posix_spawnp?|pipe2|fsync|fdatasync|openat2?|unlinkat|renameat2?|readlink|lstat|fstatat|mkostemps?|getpid|getuid|syscall|pidfd_open|sigprocmask|sigaction|fdopen")
set(posix_global "kill|pipe|dup2?|open|read|write|close|stat|fstat|unlink|rename|ftruncate|lseek")
set(posix_pattern "#[ \t]*include[ \t]*<(${posix_headers})>|(^|[^A-Za-z0-9_:.>])(${posix_only})[ \t]*\\(|(^|[^A-Za-z0-9_])::(${posix_only}|${posix_global})[ \t]*\\(")
file(GLOB_RECURSE portable_files RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")

# Stops the check at every line of a portable file (outside the platform bodies and `exempt`) that matches `pattern`
# once its comments and string literals are blanked.
function(refuse_outside_platform pattern exempt message)
  set(found "")
  foreach(file IN LISTS portable_files)
    if(file MATCHES "^platform/(linux|windows)/" OR file STREQUAL "${exempt}")
      continue()
    endif()
    file(STRINGS "${ROOT}/${file}" lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "//.*$" "" code "${line}")
      string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${code}")
      if(code MATCHES "${pattern}")
        string(STRIP "${line}" line)
        list(APPEND found "  ${file}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(found)
    list(JOIN found "\n" report)
    message(FATAL_ERROR "${message}:\n${report}")
  endif()
endfunction()

refuse_outside_platform("${posix_pattern}" ""
  "POSIX or Linux headers and calls outside the platform bodies (they belong behind the platform seam)")

# Paths and text meet in two functions of base/text.h: path_text and path_from_text. A path made from a narrow
# string, or turned back into one, reads the ANSI code page on Windows, so a Cyrillic name would become another name
# there; outside the platform bodies no code does either.
set(narrow_path_pattern "\\.(generic_)?string\\(\\)|(std::filesystem|fs)::path\\(([^\")p]|p[^a])|optional<(std::filesystem|fs)::path>\\(([^\")p]|p[^a])")
refuse_outside_platform("${narrow_path_pattern}" "base/text.cpp"
  "Paths made from or turned into narrow strings (use path_from_text and path_text)")
