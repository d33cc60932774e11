// Root's rights in permission tests.
//
// The superuser overrides every file permission, so a test of an unwritable folder would pass for
// the wrong reason as root. ctest runs every test through tests/support/run-test.sh, which drops
// root's override rights with setpriv; such tests check that it did. A test may also drop a single
// right for a moment, to see what a user without it meets.
#pragma once

#ifndef _WIN32

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrel::testing {

inline bool GetCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

inline bool HasCapability(int capability) {
    __user_cap_data_struct data[2] = {};
    return GetCapabilities(data) && (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// True when file permissions bind this process, as they bind a user.
inline bool PermissionsBind() { return !HasCapability(CAP_DAC_OVERRIDE) && !HasCapability(CAP_DAC_READ_SEARCH); }

// Takes one capability out of the effective set while it lives; this thread only.
class WithoutCapability {
public:
    explicit WithoutCapability(int capability) : capability_(capability) {
        __user_cap_data_struct data[2] = {};
        if (!GetCapabilities(data)) return;
        had_ = (data[capability / 32].effective & (1u << (capability % 32))) != 0;
        data[capability / 32].effective &= ~(1u << (capability % 32));
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, data);
    }
    ~WithoutCapability() {
        __user_cap_data_struct data[2] = {};
        if (!had_ || !GetCapabilities(data)) return;
        data[capability_ / 32].effective |= 1u << (capability_ % 32);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, data);
    }
    WithoutCapability(const WithoutCapability&) = delete;
    WithoutCapability& operator=(const WithoutCapability&) = delete;

private:
    int capability_;
    bool had_ = false;
};

}  // namespace tavrel::testing

#endif
