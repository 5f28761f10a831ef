#include "platform/long_name_attribute.h"

#include <sys/xattr.h>

#include <cstring>

int set_long_name_attribute(const char* path, const char* long_name)
{
    // On the name itself: a link put there would otherwise lead the attribute elsewhere.
    return lsetxattr(path, "user.LONGNAME", long_name, strlen(long_name), 0);
}
