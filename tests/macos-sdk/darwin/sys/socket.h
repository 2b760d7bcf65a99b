// The host's <sys/socket.h> plus what Darwin's adds that our code uses: the link-level address
// family (AF_LINK, the family of struct sockaddr_dl in <net/if_dl.h>). Documentation:
// getifaddrs(3), link_addr(3) manual pages. Darwin's struct sockaddr also has sa_len, which the
// host's lacks: nothing of ours reads it.
#pragma once

#include_next <sys/socket.h>

#ifndef AF_LINK
#define AF_LINK 18
#endif
