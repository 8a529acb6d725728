#pragma once
// An error that reaches the top of a window handler: its text is shown to the user
// as it stands (the window adds the full stop).
#include <stdexcept>
#include <string>

namespace tarnwell {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// printf-style "%s" substitution for the program's fixed message texts.
std::string Format(const std::string& pattern, const std::string& arg);

}  // namespace tarnwell
