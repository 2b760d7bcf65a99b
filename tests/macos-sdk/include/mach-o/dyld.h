// dyld: the path of the running executable. Documentation: dyld(3) manual page,
// _NSGetExecutablePath (0 on success; -1 with *bufsize set to the size needed when buf is too
// small).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int _NSGetExecutablePath(char* buf, uint32_t* bufsize);

#ifdef __cplusplus
}
#endif
