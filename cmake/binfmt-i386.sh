#!/usr/bin/env bash
# Lets this machine start 32-bit x86 Linux programs (such as wine's 32-bit
# loader, or an i686 build of the tests) through qemu's user-mode emulator,
# by registering qemu-i386-static with the kernel's binfmt_misc. Needs root
# and qemu-user-static; Debian's update-binfmts has no i386 entry on an
# amd64 host, so the entry is written here.
#
#   cmake/binfmt-i386.sh
#
# Fails with a message saying why when it can't be set up: the 32-bit
# tests must never be skipped without a word.
set -euo pipefail

fail() {
    echo "binfmt-i386: $*" >&2
    echo "binfmt-i386: 32-bit x86 programs can't run on this machine; the 32-bit tests need them" >&2
    exit 1
}

qemu=/usr/bin/qemu-i386-static
dir=/proc/sys/fs/binfmt_misc
[ -x "$qemu" ] || fail "no $qemu (apt-get install qemu-user-static)"

if [ ! -e "$dir/register" ]; then
    [ "$(id -u)" -eq 0 ] || fail "binfmt_misc is not mounted, and mounting it needs root"
    mount -t binfmt_misc binfmt_misc "$dir" || fail "can't mount binfmt_misc on $dir"
fi
if [ ! -e "$dir/qemu-i386" ]; then
    [ -w "$dir/register" ] || fail "can't write $dir/register (needs root)"
    # The F flag opens the emulator now, so it serves in any mount namespace
    # or chroot too.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-i386:M::$magic:$mask:$qemu:F" >"$dir/register" ||
        fail "the kernel refused the qemu-i386 entry"
fi
if ! grep -qx enabled "$dir/qemu-i386"; then
    echo 1 >"$dir/qemu-i386" 2>/dev/null || fail "the qemu-i386 entry is disabled, and can't be enabled"
fi
grep -qx enabled "$dir/status" || fail "binfmt_misc is disabled ($dir/status)"

# The proof: a 32-bit program starts (the 32-bit dynamic loader, from the
# i386 C library or the i686 cross compiler's).
probe=""
for f in /lib/ld-linux.so.2 /usr/i686-linux-gnu/lib/ld-linux.so.2; do
    [ -e "$f" ] && { probe=$f; break; }
done
[ -n "$probe" ] || fail "no 32-bit program to try (apt-get install libc6:i386 or g++-i686-linux-gnu)"
"$probe" --version >/dev/null 2>&1 || fail "$probe, a 32-bit program, does not start"
echo "binfmt-i386: 32-bit x86 programs run through $qemu"
