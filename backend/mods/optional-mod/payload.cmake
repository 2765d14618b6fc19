# The optional mod's archive, compiled into the mods library as bytes. By default it is zipped at build time from
# the files beside this one; VELMORA_OPTIONAL_MOD_ZIP names another archive (the community's real mod) to embed
# instead. Either way the build stops when the archive's modinfo.json would not pass as a player's own mod.
set(VELMORA_OPTIONAL_MOD_ZIP "" CACHE FILEPATH "Mod archive to embed as the optional mod (default: built from backend/mods/optional-mod)")

set(optional_mod_source ${CMAKE_CURRENT_SOURCE_DIR}/mods/optional-mod)
set(optional_mod_build ${CMAKE_CURRENT_BINARY_DIR}/optional-mod)
if(VELMORA_OPTIONAL_MOD_ZIP)
  get_filename_component(optional_mod_zip "${VELMORA_OPTIONAL_MOD_ZIP}" ABSOLUTE)
else()
  set(optional_mod_zip ${optional_mod_build}/VelmoraHitchLog.zip)
  add_custom_command(OUTPUT ${optional_mod_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${optional_mod_build}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${optional_mod_zip} --format=zip "--mtime=2024-01-01 00:00:00 UTC"
            modinfo.json readme.txt
    WORKING_DIRECTORY ${optional_mod_source}
    DEPENDS ${optional_mod_source}/modinfo.json ${optional_mod_source}/readme.txt
    COMMENT "Zipping the optional mod" VERBATIM)
endif()

# The check runs the launcher's own inspection, compiled on its own so it does not need the payload it checks. A
# cross build cannot run it; the native build checks the same archive.
set(optional_mod_check "")
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(velmora_check_optional_mod ${optional_mod_source}/check_payload.cpp
    mods/mod_inspection.cpp mods/mod_info.cpp mods/json5.cpp mods/player_only_rule.cpp mods/user_mods_id.cpp
    mods/unicode_text.cpp mods/unicode_tables.cpp base/text.cpp platform/linux/file_system.cpp
    platform/linux/file_stream.cpp)
  target_include_directories(velmora_check_optional_mod PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(velmora_check_optional_mod PRIVATE nlohmann_json::nlohmann_json fmt::fmt PkgConfig::LIBZIP)
  set(optional_mod_check COMMAND velmora_check_optional_mod ${optional_mod_zip})
endif()

set(optional_mod_payload_source ${optional_mod_build}/optional_mod_payload.cpp)
add_custom_command(OUTPUT ${optional_mod_payload_source}
  ${optional_mod_check}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${optional_mod_zip} -DOUTPUT=${optional_mod_payload_source}
          -P ${optional_mod_source}/embed_bytes.cmake
  DEPENDS ${optional_mod_zip} $<TARGET_NAME_IF_EXISTS:velmora_check_optional_mod> ${optional_mod_source}/embed_bytes.cmake
  COMMENT "Checking and embedding the optional mod" VERBATIM)
target_sources(velmora_mods PRIVATE ${optional_mod_payload_source})
