# The third-party libraries of the Windows build: static, from the folder scripts/windows-deps.sh filled (given to the
# toolchain file as VELMORA_WINDOWS_DEPS), found through their pkg-config files there. The header-only ones become
# interface targets of the same names the Linux build gets from their CMake packages.
if(NOT VELMORA_WINDOWS_DEPS OR NOT EXISTS ${VELMORA_WINDOWS_DEPS}/complete)
  message(FATAL_ERROR "VELMORA_WINDOWS_DEPS must name a folder filled by scripts/windows-deps.sh")
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_WINDOWS_DEPS}/include)
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_WINDOWS_DEPS}/include
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
set(RAPIDJSON_INCLUDE_DIR ${VELMORA_WINDOWS_DEPS}/include)

# Wide-character Windows calls, Windows 10 as the oldest system, and no min/max macros in the way of std::min.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
