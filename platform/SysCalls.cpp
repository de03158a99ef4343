#include "SysCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

SysCalls sys = {
    ::read, ::write, ::copy_file_range, ::close, ::fsync, ::rename,
};

} // namespace platform
