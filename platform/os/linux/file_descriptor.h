// A file descriptor that closes itself.
#pragma once

#include <unistd.h>

#include <utility>

namespace os {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left at -1, so its destructor closes nothing.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // The previous descriptor goes into a temporary that closes it; on self-move the inner
        // exchange runs first, so that temporary holds -1 and the descriptor stays open.
        FileDescriptor old(std::exchange(fd_, std::exchange(other.fd_, -1)));
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace os
