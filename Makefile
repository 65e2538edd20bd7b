# A thin front door: everything real happens in CMake (see CMakePresets.json).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# cmake --build runs make again: without this each of its makes, seeing
# itself a sub-make, names the directory it enters and leaves.
MAKEFLAGS += --no-print-directory
# The scripts below run jobs in parallel too, as many as this says.
export JOBS
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all build test test-sanitize demo install package fuzz screenshot bench lint configures windows test-windows clean help

all: build

# Every target, a line each (tests/make_help_test.sh keeps it whole).
help:
	@echo 'make [TARGET] [JOBS=N], N parallel jobs (default: the cores, $(JOBS) here):'
	@echo '  make all            the same as make build, the default'
	@echo '  make build          the Linux programs in build/release'
	@echo '  make test           build, then every test (ctest)'
	@echo '  make test-sanitize  every test under ASan and UBSan'
	@echo '  make demo           a sample board, a run, both bulletins shown'
	@echo '  make install        the programs and manual pages under PREFIX ($(PREFIX))'
	@echo '  make package        the Debian package in build/release'
	@echo '  make fuzz           libFuzzer for FUZZ_SECONDS ($(FUZZ_SECONDS)) each'
	@echo '  make screenshot     docs/colour-bulletin.png anew from the demo board'
	@echo '  make bench          a whole run against its floor; MISSED marks a target not met'
	@echo '  make lint           clang-format, clang-tidy, cppcheck: findings only'
	@echo '  make configures     a plain configure of every build type, GCC and Clang'
	@echo '  make windows        the Windows programs in build/windows'
	@echo '  make test-windows   the end-to-end cases and the Win32 tests under wine'
	@echo '  make dos            the DOS .COM programs in build/dos'
	@echo '  make test-dos       the end-to-end cases under dosbox'
	@echo '  make test-freedos   the same and the FreeDOS ones (FREEDOS_IMAGE=floppy)'
	@echo '  make test-power-loss power cuts in a run: Linux ext4 and vfat, FreeDOS (FREEDOS_IMAGE=floppy)'
	@echo '  make dist           the release in build/dist: source, .deb files, zips, SHA256SUMS'
	@echo '  make test-dist      make dist twice, the same bytes; the release checked and built from'
	@echo '  make dist-dos       build/dist/hourplot-VERSION-dos.zip alone'
	@echo '  make dist-windows   build/dist/hourplot-VERSION-win64.zip alone'
	@echo '  make test-cross     the end-to-end cases on arm64, armhf, i386, s390x under qemu'
	@echo '  make clean          remove build/'
	@echo '  make help           this list'

build:
	@tools/prerequisites.sh
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# What running the tests needs beyond the build: a chosen date (faketime),
# signals and interrupted writes (strace), the manual pages, the package.
TEST_NEEDS = faketime strace man-db groff-base

test: build
	@tools/prerequisites.sh $(TEST_NEEDS) lintian systemd dpkg-dev file
	ctest --preset release -j $(JOBS)

test-sanitize:
	@tools/prerequisites.sh $(TEST_NEEDS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

demo: build
	tools/demo.sh build/release

install: build
	cmake --install build/release --prefix $(PREFIX) --component programs

package: build
	@tools/prerequisites.sh dpkg-dev file
	cd build/release && SOURCE_DATE_EPOCH=$$($(CURDIR)/tools/dist_date.sh) cpack

fuzz:
	@tools/prerequisites.sh clang libclang-rt-14-dev
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/fuzz.sh $(FUZZ_SECONDS)

screenshot: build
	@tools/prerequisites.sh ansilove imagemagick
	tools/screenshot.sh build/release docs/colour-bulletin.png

bench: build
	@tools/prerequisites.sh hyperfine time python3 strace
	bench/run.sh build/release

configures:
	@tools/prerequisites.sh clang
	tools/configures.sh

# Findings only: the configure's own lines go nowhere (its errors still show).
lint:
	@tools/prerequisites.sh clang-format clang-tidy cppcheck
	@cmake --preset release >/dev/null
	@tools/lint.sh

# HOURPLOT.COM and HOURPL21.COM in build/dos, by g++ -m16. dos is a
# folder as well as a target.
.PHONY: dos test-dos test-freedos dist test-dist dist-dos dist-windows test-cross
dos:
	@tools/prerequisites.sh binutils python3
	cmake --preset dos
	cmake --build --preset dos -j $(JOBS)

# The end-to-end cases that apply on DOS, and processor exceptions, under dosbox.
test-dos: dos
	@tools/prerequisites.sh dosbox faketime python3
	python3 tests/e2e/run.py --host dos --bin build/dos
	python3 tests/e2e/dosbox/traps_test.py --bin build/dos
	python3 tests/e2e/differential.py --host dosbox --bin build/dos --boards 60

# The same cases, and the FreeDOS-only ones, on FreeDOS under QEMU.
# FREEDOS_IMAGE names the FreeDOS boot floppy, which is not part of the
# project; without it the target says so and passes.
test-freedos: dos
	@tools/prerequisites.sh qemu-system-x86 mtools dosfstools nasm python3
	python3 tests/e2e/host_freedos.py --bin build/dos
	python3 tests/e2e/differential.py --host freedos --bin build/dos --boards 24

# Power cuts during a night's run (tests/power/README.md): a real Linux
# kernel on ext4 and vfat, and FreeDOS on FAT when FREEDOS_IMAGE names its
# boot floppy, all under QEMU with every write to the board's disk logged.
.PHONY: test-power-loss
test-power-loss: dos
	@tools/prerequisites.sh qemu-system-x86 linux-image-amd64 busybox-static e2fsprogs dosfstools mtools nasm python3
	cmake --preset linux-amd64 -B build/power-linux -DCMAKE_EXE_LINKER_FLAGS=-static
	cmake --build build/power-linux -j $(JOBS) --target hourplot
	python3 tests/power/power_loss.py --linux-bin build/power-linux --dos-bin build/dos \
	  $(if $(FREEDOS_IMAGE),--freedos-image $(FREEDOS_IMAGE))

# A release in build/dist: hourplot_VERSION-1_ARCH.deb for amd64, arm64,
# armhf and i386, hourplot-VERSION-dos.zip, hourplot-VERSION-win64.zip and
# SHA256SUMS, the same bytes from the same commit.
DIST_PREREQUISITES = dpkg-dev file zip binutils python3 g++-mingw-w64-x86-64-posix googletest \
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu
dist:
	@tools/prerequisites.sh $(DIST_PREREQUISITES)
	tools/dist.sh $(JOBS)

# make dist in two fresh clones of HEAD (other paths, umask, time zone, a
# second apart) must give the same build/dist; then the release's checks.
test-dist:
	@tools/prerequisites.sh $(DIST_PREREQUISITES) lintian qemu-user-static
	tools/dist_twice.sh $(JOBS)

# The Linux programs for arm64, armhf, i386 and s390x (big-endian) run the
# end-to-end cases under qemu-user: the same bytes as on amd64.
test-cross:
	@tools/prerequisites.sh qemu-user-static python3 g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
	  g++-i686-linux-gnu g++-s390x-linux-gnu
	tools/test_cross.sh $(JOBS)

# build/dist/hourplot-VERSION-dos.zip alone.
dist-dos: dos
	@tools/prerequisites.sh zip
	tools/dist_dos.sh build/dos build/dist

# hourplot.exe and hourplot21.exe in build/windows, cross-compiled.
windows:
	@tools/prerequisites.sh g++-mingw-w64-x86-64-posix googletest
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# The end-to-end cases against the .exe files under wine (headless; the
# prefixes live in build/windows/wine), then the Win32 host's unit tests in
# the first prefix, and whole runs against each other on a pseudo-terminal
# (for its console).
test-windows: windows
	@tools/prerequisites.sh wine64 faketime python3
	python3 tests/e2e/host_wine.py --bin build/windows
	python3 tests/e2e/differential.py --host windows --bin build/windows --boards 80
	WINEPREFIX=$(CURDIR)/build/windows/wine/prefix-0 WINEDEBUG=-all /usr/lib/wine/wine64 \
	  build/windows/tests/win32/win32_host_tests.exe --gtest_brief=1
	cd build/windows/wine && WINEPREFIX=$(CURDIR)/build/windows/wine/prefix-0 WINEDEBUG=-all \
	  python3 $(CURDIR)/tests/win32/under_pty.py /usr/lib/wine/wine64 ../tests/win32/win32_run_tests.exe --gtest_brief=1

# build/dist/hourplot-VERSION-win64.zip alone.
dist-windows: windows
	@tools/prerequisites.sh zip
	tools/dist_windows.sh build/windows build/dist

clean:
	rm -rf build
