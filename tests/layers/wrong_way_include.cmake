cmake_minimum_required(VERSION 3.25)
# The layer check passes on a copy of the backend as it is, and stops at an include planted going up the layers
# and at a raw file call planted above the platform layer.
# cmake -DBACKEND=<backend folder> -DRULES=… -DSCRATCH=<empty folder> -P wrong_way_include.cmake

function(run_check root expect_failure)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DRULES=${RULES}" -P ${BACKEND}/check_layers.cmake
    RESULT_VARIABLE code ERROR_VARIABLE report)
  if(expect_failure AND code EQUAL 0)
    message(FATAL_ERROR "the check let a wrong-way include through")
  elseif(NOT expect_failure AND NOT code EQUAL 0)
    message(FATAL_ERROR "the check refused the backend as it is:\n${report}")
  endif()
  set(report "${report}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${BACKEND}/ DESTINATION ${SCRATCH}/backend FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
run_check(${SCRATCH}/backend FALSE)

foreach(planted IN ITEMS "platform/linux/process_list.cpp|core/app_state.h" "base/text.cpp|platform/file_system.h"
                         "core/dispatch.cpp|game/launch.h" "game/launch.h|mods/mod_sync.h")
  string(REPLACE "|" ";" planted "${planted}")
  list(GET planted 0 file)
  list(GET planted 1 header)
  file(READ ${SCRATCH}/backend/${file} original)
  file(WRITE ${SCRATCH}/backend/${file} "#include \"${header}\"\n${original}")
  run_check(${SCRATCH}/backend TRUE)
  string(FIND "${report}" "${file}: #include \"${header}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check's report does not name ${file} including ${header}:\n${report}")
  endif()
  file(WRITE ${SCRATCH}/backend/${file} "${original}")
endforeach()
# A raw file call above the platform's system folders is refused, each kind named with its file.
foreach(planted IN ITEMS "game/launch.cpp|  std::filesystem::remove_all(folder, error)"
                         "mods/mod_sync.cpp|  std::ofstream out(file)" "base/log.cpp|  const int fd = ::open(name, 0)"
                         "app/support_report.cpp|#include <fcntl.h>" "core/settings.cpp|  FILE* f = fopen(name, \"w\")")
  string(REPLACE "|" ";" planted "${planted}")
  list(GET planted 0 file)
  list(GET planted 1 call)
  file(READ ${SCRATCH}/backend/${file} original)
  file(WRITE ${SCRATCH}/backend/${file} "${original}\n${call}\n")
  run_check(${SCRATCH}/backend TRUE)
  string(FIND "${report}" "Raw file calls" at)
  string(FIND "${report}" "${file}:" named)
  if(at EQUAL -1 OR named EQUAL -1)
    message(FATAL_ERROR "the check let a raw file call in ${file} through, or did not name it:\n${report}")
  endif()
  file(WRITE ${SCRATCH}/backend/${file} "${original}")
endforeach()

# A POSIX header or call, or a path made from or turned into a narrow string, outside the platform bodies stops the
# check too; inside platform/linux it is at home.
foreach(planted IN ITEMS "base/log.cpp|#include <unistd.h>" "core/zip_writer.cpp|#include <sys/stat.h>"
                         "app/support_report.cpp|static void f(time_t t, tm* p) { localtime_r(&t, p); }"
                         "game/launch.cpp|static void g() { ::kill(1, 9); }"
                         "mods/user_mods.cpp|static auto h(const std::string& s) { return std::filesystem::path(s); }"
                         "game/screenshots.cpp|static auto n(const std::filesystem::path& p) { return p.string(); }"
                         "app/command_line.cpp|static auto o(const std::string& s) { return std::optional<std::filesystem::path>(s); }")
  string(REPLACE "|" ";" planted "${planted}")
  list(GET planted 0 file)
  list(GET planted 1 text)
  file(READ ${SCRATCH}/backend/${file} original)
  file(WRITE ${SCRATCH}/backend/${file} "${original}\n${text}\n")
  run_check(${SCRATCH}/backend TRUE)
  string(FIND "${report}" "${file}: ${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check's report does not name ${file} with ${text}:\n${report}")
  endif()
  file(WRITE ${SCRATCH}/backend/${file} "${original}")
endforeach()
file(READ ${SCRATCH}/backend/platform/linux/process.cpp original)
file(WRITE ${SCRATCH}/backend/platform/linux/process.cpp "#include <sys/stat.h>\n${original}")
run_check(${SCRATCH}/backend FALSE)
file(REMOVE_RECURSE ${SCRATCH})
