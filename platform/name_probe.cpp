#include "platform/name_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

unsigned name_is_creatable(const char* name)
{
    // Non-blocking so that a FIFO of that name cannot hold the probe up; a
    // link is not followed, so that the probe opens nothing outside.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return 1;
    }
    if (errno == ENAMETOOLONG || errno == EINVAL) return 0;
    return 1;
}
