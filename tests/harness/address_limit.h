// Lowers the process's address-space limit for the life of the object, leaving about
// `headroomMb` beyond what the process maps now, so that a large allocation fails.
#pragma once

#include <cstdio>
#include <sys/resource.h>

namespace harness {

class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(unsigned long headroomMb) {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm) return;
        bool read = std::fscanf(statm, "%ld", &pages) == 1;
        std::fclose(statm);
        if (!read || getrlimit(RLIMIT_AS, &saved_) != 0) return;
        rlimit tight = saved_;
        tight.rlim_cur = rlim_t(pages) * 4096 + (rlim_t(headroomMb) << 20);
        active_ = setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~AddressSpaceLimit() { Lift(); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    // True when the lower limit is in force.
    bool Active() const { return active_; }
    void Lift() {
        if (active_) setrlimit(RLIMIT_AS, &saved_);
        active_ = false;
    }

  private:
    rlimit saved_{};
    bool active_ = false;
};

} // namespace harness
