# Front end to the CMake build. Each kind of build keeps its own tree under build/.
CMAKE  ?= cmake
CTEST  ?= ctest
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
CXX    ?= c++
MAKEFLAGS += --no-print-directory

RELEASE  := build/release
TESTTREE := build/test
SANTREE  := build/sanitize
CLANGTREE := build/clang
CLANG_CXX ?= clang++
BENCHTREE := build/bench
DEBTREE  := build/debian
PREFIX   ?= /usr/local
FUZZTREE := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++
WINTREE  := build/windows
WINTESTTREE := build/windows-test
WINEPREFIX_DIR := $(abspath build/wine)
MINGW_TOOLCHAIN := cmake/mingw-w64-x86_64.cmake
MINGW_CXX := x86_64-w64-mingw32-g++-posix
# The test builds show only warnings and errors (tools/build-brief), ctest only the failed and
# skipped tests and a count (tools/ctest-brief).
BUILD_BRIEF = CMAKE="$(CMAKE)" JOBS="$(JOBS)" sh tools/build-brief
CTEST_BRIEF = sh tools/ctest-brief $(CTEST)

.PHONY: all demo test test-sanitize test-clang bench fuzz install uninstall package clean check-build check-gtest check-benchmark check-fuzz
.PHONY: windows test-windows check-mingw check-wine

# The Debian packages a command needs. Run as root, tools/need-packages installs the missing ones
# (printing the apt-get command); otherwise it stops with the one apt-get line to run.
BUILD_PACKAGES := cmake g++ make
TEST_PACKAGES  := $(BUILD_PACKAGES) libgtest-dev groff-base
.PHONY: cross-arm64 cross-armhf

all: $(RELEASE)/.configured
	$(CMAKE) --build $(RELEASE) -j $(JOBS)

$(RELEASE)/.configured: | check-build
	$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	@touch $@

demo: all
	@sh examples/demo.sh $(RELEASE)

check-build:
	@CXX="$(CXX)" sh tools/need-packages $(BUILD_PACKAGES)

check-gtest:
	@CXX="$(CXX)" sh tools/need-packages $(TEST_PACKAGES)

# One line naming the Debian package when the benchmark library is missing.
check-benchmark:
	@printf '#include <benchmark/benchmark.h>\nint main(){}\n' | $(CXX) -x c++ -std=c++20 - -o /dev/null -lbenchmark -pthread 2>/dev/null \
	  || { echo "make: Google Benchmark is missing; install the Debian package libbenchmark-dev"; exit 1; }

check-fuzz:
	@printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' \
	  | $(FUZZ_CXX) -x c++ -std=c++20 -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null \
	  || { echo "make: clang++ with libFuzzer is missing; install the Debian packages clang and libclang-rt-14-dev"; exit 1; }

test: check-gtest
	@$(BUILD_BRIEF) $(TESTTREE) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DSTATION_WERROR=ON
	@$(CTEST_BRIEF) --test-dir $(TESTTREE) -j $(JOBS)

test-sanitize: check-gtest
	@$(BUILD_BRIEF) $(SANTREE) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DSTATION_SANITIZE=ON -DSTATION_WERROR=ON
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(CTEST_BRIEF) --test-dir $(SANTREE) -j $(JOBS)

# The same tests built with clang++, warnings as errors.
test-clang: check-gtest
	@$(BUILD_BRIEF) $(CLANGTREE) -DCMAKE_CXX_COMPILER=$(CLANG_CXX) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
	  -DSTATION_WERROR=ON
	@$(CTEST_BRIEF) --test-dir $(CLANGTREE) -j $(JOBS)

bench: check-benchmark
	$(CMAKE) -S . -B $(BENCHTREE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSTATION_BENCH=ON
	$(CMAKE) --build $(BENCHTREE) -j $(JOBS)
	@for b in $(BENCHTREE)/*/*_bench; do [ -x "$$b" ] && "$$b"; done

# libFuzzer targets under AddressSanitizer and UndefinedBehaviorSanitizer, FUZZ_SECONDS each.
fuzz: check-fuzz
	$(CMAKE) -S . -B $(FUZZTREE) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=OFF -DSTATION_FUZZ=ON
	$(CMAKE) --build $(FUZZTREE) -j $(JOBS)
	@sh fuzz/run_fuzzers.sh $(FUZZTREE) $(FUZZ_SECONDS)

# The programs into $(PREFIX)/bin, the manual pages into $(PREFIX)/share/man/man1; DESTDIR is honoured.
install: all
	@DESTDIR="$(DESTDIR)" CMAKE="$(CMAKE)" sh tools/install $(RELEASE) "$(PREFIX)"

# What the last make install put and the directories it made, from the lists it left in
# $(RELEASE), but a settings file changed since; give the same DESTDIR.
uninstall:
	@DESTDIR="$(DESTDIR)" sh tools/uninstall $(RELEASE)/install_manifest.txt

# The Debian source package (debian/) and, built from it by dpkg-buildpackage, the packages for
# this host's architecture, in $(DEBTREE); the tests run unless DEB_BUILD_OPTIONS has nocheck.
# As root the build dependencies are installed when missing (apt-get build-dep). debian/rules is
# a makefile of its own: none of this make's flags or command-line variables may reach it.
DEB_PACKAGE = MAKEFLAGS= MAKEOVERRIDES= DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" tools/debian-package
package:
	@CXX="$(CXX)" sh tools/need-packages dpkg-dev
	$(DEB_PACKAGE) $(DEBTREE)

# For a Raspberry Pi: a Release build for arm64 or armhf in build/cross-<arch> with Debian's cross
# compiler, every test run under qemu-user; then the packages for that architecture cross-built
# from the source package (dpkg-buildpackage --host-arch, profiles cross and nocheck) in $(DEBTREE).
# The end-to-end tests start the built programs, so qemu's binfmt handlers must be registered
# (.ci/run does that). Now and then qemu-user deadlocks a child forked while other threads run;
# such a test is stopped after CROSS_TIMEOUT seconds and run once more.
CROSS_TIMEOUT ?= 300
cross-arm64: CROSS_TRIPLET := aarch64-linux-gnu
cross-armhf: CROSS_TRIPLET := arm-linux-gnueabihf
cross-arm64: CROSS_TOOLCHAIN := cmake/toolchain-aarch64.cmake
cross-armhf: CROSS_TOOLCHAIN := cmake/toolchain-armhf.cmake
cross-arm64 cross-armhf:
	@command -v $(CROSS_TRIPLET)-g++ >/dev/null && [ -f /usr/lib/$(CROSS_TRIPLET)/libgtest.a ] \
	  || { echo "make: install the Debian packages g++-$(CROSS_TRIPLET) libgtest-dev:$(@:cross-%=%) (dpkg --add-architecture $(@:cross-%=%) first)"; exit 1; }
	$(CMAKE) -S . -B build/$@ -DCMAKE_TOOLCHAIN_FILE=$(CROSS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	$(CMAKE) --build build/$@ -j $(JOBS)
	$(CTEST) --test-dir build/$@ --output-on-failure --timeout $(CROSS_TIMEOUT) --repeat after-timeout:2 -j $(JOBS)
	$(DEB_PACKAGE) $(DEBTREE) --host-arch $(@:cross-%=%)

# Windows: the four programs cross-built with MinGW-w64 (posix threads), statically linked.
check-mingw:
	@printf '#include <windows.h>\nint main(){}\n' | $(MINGW_CXX) -x c++ -std=c++20 -c - -o /dev/null 2>/dev/null \
	  || { echo "make: MinGW-w64 is missing; install the Debian package g++-mingw-w64-x86-64-posix"; exit 1; }

check-wine:
	@command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] \
	  || { echo "make: Wine is missing; install the Debian package wine64"; exit 1; }

# The .exe files and a zip of them with the manual pages as text, in $(WINTREE).
windows: check-mingw
	$(CMAKE) -S . -B $(WINTREE) -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	$(CMAKE) --build $(WINTREE) -j $(JOBS)
	@sh cmake/windows-zip.sh $(WINTREE)

# Every test of the Windows build, run under Wine in the prefix $(WINEPREFIX_DIR) (made on first use).
# Now and then Wine fails to start a program on a busy machine (seen once in a CI run: a test that
# failed in 0.06 s without printing anything, and passed alone and in seven whole runs since); a test
# fails only when it fails twice in a row.
test-windows: check-mingw check-wine
	$(CMAKE) -S . -B $(WINTESTTREE) -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Debug \
	  -DBUILD_TESTING=ON -DSTATION_WERROR=ON -DSTATION_WINEPREFIX=$(WINEPREFIX_DIR)
	$(CMAKE) --build $(WINTESTTREE) -j $(JOBS)
	@sh cmake/wine-run.sh $(WINEPREFIX_DIR)
	$(CTEST) --test-dir $(WINTESTTREE) --output-on-failure --repeat until-pass:2 -j $(JOBS)

clean:
	rm -rf build
