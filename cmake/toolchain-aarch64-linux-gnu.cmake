# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# 64-bit ARM Linux (Raspberry Pi 4 and 5, ARM boards and laptops),
# cross-built on Debian with g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
# Programs built for the target run under qemu-aarch64 (Debian's qemu-user)
# with the cross toolchain's libraries; the build runs its own build-time
# programs that way too, so no binfmt set-up is needed.
#
# MOSSGARDEN_ARM64_SYSROOT may name a folder of Debian arm64 packages
# unpacked with dpkg-deb -x (scripts/arm64-sysroot.sh makes one): the
# renderer's libsndfile and the tests' lilv come from there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(target_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${target_triple}-g++)
set(CMAKE_OBJDUMP ${target_triple}-objdump CACHE FILEPATH "objdump for the target")
set(CMAKE_STRIP ${target_triple}-strip CACHE FILEPATH "strip for the target")

set(MOSSGARDEN_ARM64_SYSROOT "$ENV{MOSSGARDEN_ARM64_SYSROOT}" CACHE PATH
  "Debian arm64 packages unpacked into one folder (scripts/arm64-sysroot.sh), or empty")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOSSGARDEN_ARM64_SYSROOT)

set(emulator_libraries /usr/${target_triple})
# Programs find the sysroot's libraries through the emulator's library path
# below, as they find the system's on the target: no run path names a folder
# of the build machine (it would also stay in the installed binaries' string
# table, and make the packages depend on where they were built).
set(CMAKE_SKIP_BUILD_RPATH ON)
if(MOSSGARDEN_ARM64_SYSROOT)
  set(emulator_path "${MOSSGARDEN_ARM64_SYSROOT}/usr/lib/${target_triple}")
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${emulator_libraries} -E LD_LIBRARY_PATH=${emulator_path})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${emulator_libraries})
endif()

# Headers, libraries and packages come from the target's trees only; build
# programs come from the build machine. pkg-config reads the sysroot's .pc
# files and never the build machine's (whose libraries are x86-64 ones). The
# linker finds the sysroot libraries' own dependencies through -rpath-link,
# given with the standard libraries so that linker flags set on the command
# line (scripts/package.sh sets Debian's) keep it.
set(CMAKE_FIND_ROOT_PATH /usr/${target_triple} ${MOSSGARDEN_ARM64_SYSROOT})
if(MOSSGARDEN_ARM64_SYSROOT)
  set(ENV{PKG_CONFIG_LIBDIR}
    "${MOSSGARDEN_ARM64_SYSROOT}/usr/lib/${target_triple}/pkgconfig:${MOSSGARDEN_ARM64_SYSROOT}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${MOSSGARDEN_ARM64_SYSROOT}")
  set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,-rpath-link,${emulator_path}")
  set(CMAKE_C_STANDARD_LIBRARIES "-Wl,-rpath-link,${emulator_path}")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${target_triple}/pkgconfig")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
