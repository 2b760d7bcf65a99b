// Link-level socket addresses (AF_LINK), as getifaddrs(3) returns them for each interface.
// Documentation: link_addr(3) manual page (struct sockaddr_dl, LLADDR). AF_LINK itself comes
// from <sys/socket.h> (the darwin/ folder adds it to the host's).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

struct sockaddr_dl {
  u_char sdl_len;     // total length of the address
  u_char sdl_family;  // AF_LINK
  u_short sdl_index;  // interface index, when not 0
  u_char sdl_type;    // interface type (if_types)
  u_char sdl_nlen;    // length of the interface name (no terminating NUL)
  u_char sdl_alen;    // length of the link-level address
  u_char sdl_slen;    // length of the link-layer selector
  char sdl_data[12];  // the name, then the address; may be longer
};

// The link-level address: it follows the interface name in sdl_data.
#define LLADDR(s) ((caddr_t)((s)->sdl_data + (s)->sdl_nlen))

#ifdef __cplusplus
extern "C" {
#endif
void link_addr(const char* addr, struct sockaddr_dl* sdl);
char* link_ntoa(const struct sockaddr_dl* sdl);
#ifdef __cplusplus
}
#endif
