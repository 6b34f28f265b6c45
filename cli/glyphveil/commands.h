// The glyphveil subcommands. Each takes the arguments after its name and returns the exit
// status, or throws Failure.
#pragma once

#include <span>
#include <string_view>

namespace glyphveil {

int Encode(std::span<const std::string_view> args);
int Relink(std::span<const std::string_view> args);
int Protect(std::span<const std::string_view> args);
int Check(std::span<const std::string_view> args);

}  // namespace glyphveil
