# A thin front door: everything real happens in CMake (see CMakePresets.json).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all build test test-sanitize demo install package fuzz screenshot bench lint configures windows test-windows clean

all: build

build:
	@tools/prerequisites.sh
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	@tools/prerequisites.sh lintian systemd dpkg-dev file
	ctest --preset release -j $(JOBS)

test-sanitize:
	@tools/prerequisites.sh
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

demo: build
	tools/demo.sh build/release

install: build
	cmake --install build/release --prefix $(PREFIX) --component programs

package: build
	@tools/prerequisites.sh dpkg-dev file
	cd build/release && cpack

fuzz:
	@tools/prerequisites.sh clang libclang-rt-14-dev
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/fuzz.sh $(FUZZ_SECONDS)

screenshot: build
	@tools/prerequisites.sh ansilove imagemagick
	tools/screenshot.sh build/release docs/colour-bulletin.png

bench: build
	@tools/prerequisites.sh hyperfine time python3
	bench/run.sh build/release

configures:
	@tools/prerequisites.sh clang
	tools/configures.sh

lint:
	@tools/prerequisites.sh clang-format clang-tidy cppcheck
	cmake --preset release
	tools/lint.sh

# HOURPLOT.COM and HOURPL21.COM in build/dos, by g++ -m16. dos is a
# folder as well as a target.
.PHONY: dos test-dos test-freedos dist dist-dos dist-windows
dos:
	@tools/prerequisites.sh binutils python3
	cmake --preset dos
	cmake --build --preset dos -j $(JOBS)

# The end-to-end cases that apply on DOS, and processor exceptions, under dosbox.
test-dos: dos
	@tools/prerequisites.sh dosbox faketime python3
	python3 tests/e2e/run.py --host dos --bin build/dos
	python3 tests/e2e/dosbox/traps_test.py --bin build/dos

# The same cases, and the FreeDOS-only ones, on FreeDOS under QEMU.
# FREEDOS_IMAGE names the FreeDOS boot floppy, which is not part of the
# project; without it the target says so and passes.
test-freedos: dos
	@tools/prerequisites.sh qemu-system-x86 mtools dosfstools nasm python3
	python3 tests/e2e/host_freedos.py --bin build/dos

dist: dist-dos dist-windows

# build/dos/hourplot-VERSION-dos.zip: both programs and README.TXT.
dist-dos: dos
	@tools/prerequisites.sh zip
	tools/dist_dos.sh build/dos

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
	WINEPREFIX=$(CURDIR)/build/windows/wine/prefix-0 WINEDEBUG=-all /usr/lib/wine/wine64 \
	  build/windows/tests/win32/win32_host_tests.exe --gtest_brief=1
	cd build/windows/wine && WINEPREFIX=$(CURDIR)/build/windows/wine/prefix-0 WINEDEBUG=-all \
	  python3 $(CURDIR)/tests/win32/under_pty.py /usr/lib/wine/wine64 ../tests/win32/win32_run_tests.exe --gtest_brief=1

# hourplot-VERSION-win64.zip: both programs, the README and the licence.
dist-windows: windows
	tools/dist_windows.sh build/windows

clean:
	rm -rf build
