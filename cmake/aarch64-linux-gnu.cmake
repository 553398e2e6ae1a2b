# Cross build for 64-bit ARM (arm64) with Debian's cross toolchain (crossbuild-essential-arm64), the
# :arm64 development packages installed beside the native ones, and qemu-user-static to run what
# the build makes: the tests, and the test discovery while building. scripts/test-arm64 uses it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 libraries live in the multiarch folders of the system itself; headers and programs
# that suit every architecture (RapidJSON, Random123) are found there too.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# An absolute path: the tests start programs with posix_spawn, which does not search PATH. No -L:
# the :arm64 packages bring the system's own arm64 C library and its loader (libc6:arm64), which
# qemu finds in their usual places; the cross toolchain's loader under /usr/aarch64-linux-gnu is
# another build of glibc, and paired with that C library pthread_create never returns.
find_program(QUORVANE_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU_AARCH64})
