# A thin layer over the CMake presets; every target installs what it needs first.
.PHONY: all setup build build-only demo dist test test-native test-windows test-dist check-reproducible clean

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

# dist/: the Windows zip, the Debian package and SHA256SUMS (scripts/dist.sh).
dist: setup
	@bash scripts/dist.sh

# The packages as a user meets them.
test-dist: build
	@bash scripts/dist.sh
	ctest --preset dist

# Builds the last commit twice, in two folders, and compares every output.
check-reproducible: setup
	@bash scripts/check-reproducible.sh

clean:
	rm -rf build dist
