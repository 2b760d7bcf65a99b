// Darwin's <sys/mount.h>, replacing the host's (which is Linux's mount(2) interface, nothing
// alike): struct statfs with 64-bit inodes (_DARWIN_FEATURE_64_BIT_INODE, the only layout on
// arm64), the mount flags of f_flags, and statfs, fstatfs, getfsstat, getmntinfo and
// getmntinfo_r_np. Documentation: statfs(2), getfsstat(2), getmntinfo(3) manual pages.
#pragma once

#if defined(_SYS_STATFS_H) || defined(_SYS_VFS_H)
#error "Darwin's <sys/mount.h> and Linux's <sys/statfs.h> cannot be included together"
#endif

#include <stdint.h>
#include <sys/param.h>
#include <sys/types.h>

#define MFSTYPENAMELEN 16     // length of the file system type name, with its NUL
#define KSDK_MAXPATHLEN 1024  // Darwin's MAXPATHLEN

// Darwin's fsid_t is { int32_t val[2]; }; the host's fsid_t is a different struct, so the
// field's type is written out here.
struct statfs {
  uint32_t f_bsize;   // fundamental file system block size
  int32_t f_iosize;   // optimal transfer block size
  uint64_t f_blocks;  // total data blocks in the file system
  uint64_t f_bfree;   // free blocks
  uint64_t f_bavail;  // free blocks available to a non-superuser
  uint64_t f_files;   // total file nodes
  uint64_t f_ffree;   // free file nodes
  struct {
    int32_t val[2];
  } f_fsid;                             // file system id
  uid_t f_owner;                        // user that mounted the file system
  uint32_t f_type;                      // type of file system
  uint32_t f_flags;                     // copy of the mount flags (MNT_*)
  uint32_t f_fssubtype;                 // file system subtype (flavour)
  char f_fstypename[MFSTYPENAMELEN];    // file system type name
  char f_mntonname[KSDK_MAXPATHLEN];    // directory on which mounted
  char f_mntfromname[KSDK_MAXPATHLEN];  // mounted file system
  uint32_t f_flags_ext;                 // extended flags
  uint32_t f_reserved[7];
};

// f_flags (the statfs(2) page names them; the values are Darwin's)
#define MNT_RDONLY 0x00000001
#define MNT_SYNCHRONOUS 0x00000002
#define MNT_NOEXEC 0x00000004
#define MNT_NOSUID 0x00000008
#define MNT_NODEV 0x00000010
#define MNT_UNION 0x00000020
#define MNT_ASYNC 0x00000040
#define MNT_CPROTECT 0x00000080
#define MNT_EXPORTED 0x00000100
#define MNT_REMOVABLE 0x00000200
#define MNT_QUARANTINE 0x00000400
#define MNT_LOCAL 0x00001000
#define MNT_QUOTA 0x00002000
#define MNT_ROOTFS 0x00004000
#define MNT_DOVOLFS 0x00008000
#define MNT_DONTBROWSE 0x00100000
#define MNT_IGNORE_OWNERSHIP 0x00200000
#define MNT_AUTOMOUNTED 0x00400000
#define MNT_JOURNALED 0x00800000
#define MNT_NOUSERXATTR 0x01000000
#define MNT_DEFWRITE 0x02000000
#define MNT_MULTILABEL 0x04000000
#define MNT_NOATIME 0x10000000
#define MNT_SNAPSHOT 0x40000000
#define MNT_STRICTATIME 0x80000000

// The flags argument of getfsstat, getmntinfo and getmntinfo_r_np.
#define MNT_WAIT 1    // ask each file system for fresh statistics
#define MNT_NOWAIT 2  // cached statistics, without blocking on a file system
#define MNT_DWAIT 4

#ifdef __cplusplus
extern "C" {
#endif

int statfs(const char* path, struct statfs* buf);
int fstatfs(int fd, struct statfs* buf);
int getfsstat(struct statfs* buf, int bufsize, int mode);
// The array belongs to the library and is overwritten by the next call: not thread-safe.
int getmntinfo(struct statfs** mntbufp, int mode);
// Thread-safe: a new array on every call, which the caller frees with free(3).
int getmntinfo_r_np(struct statfs** mntbufp, int mode)
    __attribute__((availability(macos, introduced = 10.13)));

#ifdef __cplusplus
}
#endif
