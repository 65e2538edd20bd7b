# A thin front door: everything real happens in CMake (see CMakePresets.json).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all build test test-sanitize demo install package clean

all: build

build:
	@tools/prerequisites.sh
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release -j $(JOBS)

test-sanitize:
	@tools/prerequisites.sh
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

demo: build
	tools/demo.sh build/release

install: build
	cmake --install build/release --prefix $(PREFIX)

package: build
	cd build/release && cpack

clean:
	rm -rf build
