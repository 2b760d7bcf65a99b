// Darwin's <sys/attr.h>, which Linux does not have: the request and reply layout of
// getattrlist(2) for the volume attributes our sources read (ATTR_VOL_NAME). Documentation: the
// getattrlist(2) manual page (SYNOPSIS includes <sys/attr.h> and <unistd.h>; the function is
// declared here because the host's <unistd.h> cannot carry it).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

typedef uint32_t attrgroup_t;

#define ATTR_BIT_MAP_COUNT 5

struct attrlist {
  unsigned short bitmapcount;  // ATTR_BIT_MAP_COUNT
  uint16_t reserved;           // 0
  attrgroup_t commonattr;
  attrgroup_t volattr;
  attrgroup_t dirattr;
  attrgroup_t fileattr;
  attrgroup_t forkattr;
};

// A variable-length attribute: where its data starts, counted from this structure, and its
// length in bytes (a string's includes its NUL).
typedef struct attrreference {
  int32_t attr_dataoffset;
  uint32_t attr_length;
} attrreference_t;

// volattr
#define ATTR_VOL_NAME 0x00002000
#define ATTR_VOL_INFO 0x80000000

int getattrlist(const char* path, struct attrlist* attrList, void* attrBuf, size_t attrBufSize,
                unsigned long options);
