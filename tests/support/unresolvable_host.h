#pragma once

namespace velmora::test {

// A host name that does not resolve and that no resolver is ever asked about: its first label is longer than the 63
// octets a DNS label may have, so the C library refuses it before any query leaves the machine.
inline constexpr const char* kUnresolvableHost = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.invalid";

}  // namespace velmora::test
