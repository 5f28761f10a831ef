#include "platform/long_name_attribute.h"

#include <sys/xattr.h>

#include <cstring>

int set_long_name_attribute(const char* path, const char* long_name)
{
    return setxattr(path, "user.LONGNAME", long_name, strlen(long_name), 0);
}
