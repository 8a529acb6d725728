#pragma once
// An open descriptor that platform/ handed out (a file or a folder). Move-only;
// given back when it goes, so no caller closes anything by hand. A call that
// takes a descriptor without keeping it takes get(); release() hands the
// descriptor on to whoever gives it back from then on.
#include <utility>

namespace tarnwell::platform {

class Handle {
public:
    Handle() = default;
    explicit Handle(int fd) noexcept : fd_(fd) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : fd_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.release();
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Gives the descriptor back now: 0, or the errno of a write that failed late
    // (the descriptor is gone either way). Nothing to do for a closed handle.
    int Close();

private:
    int fd_ = -1;
};

}  // namespace tarnwell::platform
