// What a test program under a real message loop writes for its test: one
// line per step, flushed at once, to the file its test names.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace controller_test {

class ProgramTrace {
  public:
    // Opens path for writing; Opened() says whether that worked.
    explicit ProgramTrace(const std::string& path)
        : file_(std::fopen(path.c_str(), "wb"), &std::fclose) {
        if (!file_) std::perror(path.c_str());
    }
    bool Opened() const { return file_ != nullptr; }

    void Say(const std::string& line) const {
        std::fprintf(file_.get(), "%s\n", line.c_str());
        std::fflush(file_.get());
    }

  private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

}  // namespace controller_test
