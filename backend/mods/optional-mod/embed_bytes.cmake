# cmake -DINPUT=archive -DOUTPUT=source.cpp -P embed_bytes.cmake: the archive's bytes as the optional mod payload.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new" "// Generated from the optional mod's archive at build time; do not edit.
#include \"mods/optional_mod.h\"

namespace velmora {
namespace {

const unsigned char kPayload[] = {
${bytes}
};

}  // namespace

std::string_view optional_mod_payload() { return {reinterpret_cast<const char*>(kPayload), sizeof kPayload}; }

}  // namespace velmora
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
