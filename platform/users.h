#pragma once
// Names of the accounts that own files, for showing an owner to the user.
//
// POSIX implementation: users_posix.cpp (the password database through
// getpwuid_r). Win32: users_win32.cpp, where a uid is the relative id (the last
// sub-authority) of the owner's SID: below 1000 a well-known NT AUTHORITY account
// (18 is SYSTEM), else an account of the running user's own domain.
#include <cstdint>
#include <string>

namespace tarnwell::platform {

// The login name of user id `uid`; empty when the system knows no such user (or
// could not be asked). May read the password database: callers showing many rows
// keep the answers.
std::string UserName(uint32_t uid);

}  // namespace tarnwell::platform
