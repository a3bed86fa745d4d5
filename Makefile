# Thin wrapper over the CMake presets. `make demo` and `make test` work on a fresh Debian machine.
JOBS ?= $(shell nproc)

.PHONY: all deps build demo run test test-release test-asan test-tsan bench fuzz fuzz-smoke release clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# The program against the simulated car (hu-sim on port 51038).
demo: build
	bash scripts/demo

# The program alone, for a real car on USB.
run: build
	./build/vlm-perms

# Every test: the release build, the address+undefined sanitizer build, the thread sanitizer
# build (unit and integration tests) and a short run of every fuzz target.
test: test-release test-asan test-tsan fuzz-smoke

test-release: build
	ctest --preset release -j $(JOBS)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

bench: build
	bash scripts/bench

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target vlm_fuzz_targets
	bash scripts/fuzz $(FUZZ_SECONDS)

FUZZ_SMOKE_SECONDS ?= 30
fuzz-smoke: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target vlm_fuzz_targets
	FUZZ_JOBS=$(JOBS) bash scripts/fuzz $(FUZZ_SMOKE_SECONDS)

# What an update endpoint serves: installer/vlm-perms-linux and its .md5.
release: build
	bash scripts/release

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz installer
