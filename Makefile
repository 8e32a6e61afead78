# A thin layer over the CMake presets; every target installs what it needs first.
.PHONY: all setup build build-only demo test test-native test-windows clean

all: build

setup:
	@bash scripts/bootstrap.sh

build: setup
	@$(MAKE) --no-print-directory build-only

# The build alone, for scripts that ran the set-up as a stage of their own.
build-only:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j 2
	cmake --preset native >/dev/null
	cmake --build --preset native -j 2

test:
	@bash scripts/test-all.sh

test-native: build
	ctest --preset native

test-windows: build
	bash scripts/run-windows-tests.sh

demo:
	@bash scripts/demo.sh

clean:
	rm -rf build
