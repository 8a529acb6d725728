#pragma once
// Names of the accounts that own files, for showing an owner to the user.
//
// POSIX implementation: users_posix.cpp (the password database through
// getpwuid_r). A Win32 one would look up the owner's SID.
#include <cstdint>
#include <string>

namespace tarnwell::platform {

// The login name of user id `uid`; empty when the system knows no such user (or
// could not be asked). May read the password database: callers showing many rows
// keep the answers.
std::string UserName(uint32_t uid);

}  // namespace tarnwell::platform
