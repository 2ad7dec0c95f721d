# The two commands of the README: `make test` and `make demo`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: all deps configure build test test-main test-asan test-tsan test-fuzz demo deb deb-arm64 \
        install-test bench format clean

TEMPLATE ?= lumenboard

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Everything: the tests and scenarios, the tests again under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and each fuzz target for a while.
test: test-main test-asan test-tsan test-fuzz

test-main: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The sanitizer builds run the unit and whole-binary tests (the binary under test is the
# sanitized one); the scenarios run once, in the main build.
test-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DAIRLATCH_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE scenario

test-tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DAIRLATCH_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -LE scenario

test-fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAIRLATCH_FUZZ=ON \
	  -DFUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@cd build-fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz

demo: build
	@TEMPLATE=$(TEMPLATE) scripts/demo.sh

VERSION = $(shell sed -n '1s/.*(\(.*\)).*/\1/p' debian/changelog)

# Debian packages (as root): build-deb/<arch>/airlatch_<version>_<arch>.deb, checked with
# lintian and systemd-analyze. The amd64 one is then installed into a fresh Debian 12 tree.
deb:
	@scripts/build-deb.sh amd64
	@scripts/install-test.sh build-deb/amd64/airlatch_$(VERSION)_amd64.deb

deb-arm64:
	@scripts/build-deb.sh arm64

install-test:
	@scripts/install-test.sh build-deb/amd64/airlatch_$(VERSION)_amd64.deb

# A benchmark, never a test: portal vs nginx under wrk, memory, binary sizes, start-up CPU.
bench: build
	@scripts/bench.sh

format:
	@find src tests -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz build-deb
