#!/usr/bin/env python3
"""Makes every mount of the caller's mount namespace private, so that what is
mounted there reaches no other namespace: `mount --make-rprivate /`, which a
chroot refuses (its / is no mount point). There the namespace's root is made
private instead, reached by ".." from a working directory left above a chroot
into a directory below; the caller's own root stays as it was (a child's
chroot is its own). Run it in the namespace, as root, as
tests/support/run.cc does for the C++ tests.
"""
import ctypes
import os
import sys

MS_REC = 0x4000
MS_PRIVATE = 0x40000


def make_private(path):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.mount(None, path, None, MS_REC | MS_PRIVATE, None) != 0:
        return ctypes.get_errno()
    return 0


def main():
    error = make_private(b"/")
    if error == 22:  # EINVAL: / is no mount point
        os.chdir("/")
        os.chroot("/usr")
        for _ in range(4096):
            if os.stat(".") == os.stat(".."):
                break
            os.chdir("..")
        error = make_private(b".")
    if error != 0:
        sys.exit(f"making the mounts private: {os.strerror(error)}")


if __name__ == "__main__":
    main()
