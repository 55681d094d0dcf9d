# make run   installs what is missing, builds, starts the game in a window
# make test  installs what is missing, builds, runs every test (plain and sanitized; the plain
#            run also builds the Debian package and checks it, and cross-builds it for arm64
#            and armhf to play under qemu; the page is tested once, in headless Chromium and in
#            headless Firefox)
# make package  the Debian package, built from a copy of the tree: build-package/quazzles_*.deb
#               (ARCH=arm64 or ARCH=armhf cross-builds it for that machine: build-package-ARCH/)
# make bench    the benchmarks: frames per second and the cost of a frame against its drawing
# make fuzz     each fuzz target for FUZZ_SECONDS (on FUZZ_JOBS cores), with the sanitizers (clang)
# make soak     SOAK_FRAMES headless frames of random keys with the sanitizers, checked every frame
# make measure  the game in a window under Xvfb: processor time and peak memory
# make libretro the libretro core and its info file: build/quazzles_libretro.so, .info
# make libretro-windows  the core for 64-bit Windows (mingw-w64), with its info file and the zip
#               players unpack into RetroArch: build-windows/quazzles_libretro.dll, .info, .zip
# make web      the game as a web page: build-web/site/ (Emscripten; installs what is missing)
# make web-run  serves build-web/site/ on 127.0.0.1 and prints the address (cross-origin
#               isolated, which gives the page a finer clock; WEB_PLAIN=1: a plain server)
JOBS  ?= $(shell nproc)
BUILD ?= build
ASAN  ?= build-asan
ARGS  ?=
CMAKE_FLAGS ?=
BENCH ?= build-bench
FUZZ  ?= build-fuzz
SOAK  ?= build-soak
ARCH  ?=
# The ARM machines `make test` cross-builds the package for and runs under qemu.
CROSS_TEST_ARCHS ?= arm64;armhf
BUILD_ARCH := $(shell dpkg-architecture -qDEB_BUILD_ARCH 2>/dev/null)
CROSS_ARCH  = $(filter-out $(BUILD_ARCH),$(ARCH))
PACKAGE ?= build-package$(if $(CROSS_ARCH),-$(CROSS_ARCH))
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= 1
SOAK_FRAMES  ?= 10000000
WEB   ?= build-web
WINDOWS ?= build-windows
WEB_PORT ?= 8080
# The page's tests to run in Firefox as well (empty: all of them, as in Chromium).
WEB_FIREFOX_TESTS ?=
# WebKit (WebKitGTK's MiniBrowser over classic WebDriver, on an Xvfb of its own): the page, its
# layout, offline play and kept games; the controllers' tests need a script before the page's own.
WEB_WEBKIT_TESTS ?= page.test.js layout.test.js offline.test.js keep.test.js
# Emscripten's optimiser runs under Node and needs Debian's node-acorn, which a Node.js of
# another source does not look for.
WEB_NODE_PATH = /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

.PHONY: all deps build libretro libretro-windows run test test-plain test-asan test-web package bench fuzz soak measure \
        install clean web web-build web-run

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target quazzles quazzles_data \
	  $(if $(wildcard /usr/include/libretro-common/libretro.h),quazzles_libretro)

libretro: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target quazzles_libretro

libretro-windows:
	@tools/install-deps.sh windows
	cmake -S . -B $(WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(WINDOWS) -j$(JOBS)

run: build
	$(BUILD)/quazzles $(ARGS)

test:
	@tools/install-deps.sh test package web cross windows
	$(MAKE) --no-print-directory test-plain test-asan test-web

test-plain:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=ON -DQZ_PACKAGE_TESTS=ON \
	  -DQZ_CROSS_ARCHS="$(CROSS_TEST_ARCHS)" $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)
	JOBS=$(JOBS) ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQZ_TESTS=ON -DQZ_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j$(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j$(JOBS)

# The page in headless Chromium and Firefox, and in WebKitGTK under an Xvfb of its own, against
# the program of the plain build (once, not per build).
test-web: web-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=ON -DQZ_PACKAGE_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target quazzles
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	cd tests/web && QZ_SITE=$(abspath $(WEB))/site QZ_BINARY=$(abspath $(BUILD))/quazzles \
	  node --test --test-concurrency=1
	cd tests/web && QZ_BROWSER=firefox QZ_SITE=$(abspath $(WEB))/site \
	  QZ_BINARY=$(abspath $(BUILD))/quazzles node --test --test-concurrency=1 $(WEB_FIREFOX_TESTS)
	cd tests/web && QZ_BROWSER=webkit QZ_SITE=$(abspath $(WEB))/site \
	  QZ_BINARY=$(abspath $(BUILD))/quazzles node --test --test-concurrency=1 $(WEB_WEBKIT_TESTS)

web:
	@tools/install-deps.sh web
	$(MAKE) --no-print-directory web-build

web-build:
	NODE_PATH=$(WEB_NODE_PATH) emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	NODE_PATH=$(WEB_NODE_PATH) cmake --build $(WEB) -j$(JOBS)

web-run: web
	@echo "Quazzles is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops it)"
	python3 tools/serve-site.py $(if $(WEB_PLAIN),--plain) $(WEB_PORT) $(WEB)/site

package:
	@tools/install-deps.sh package $(if $(CROSS_ARCH),cross-$(CROSS_ARCH))
	JOBS=$(JOBS) tools/package.sh $(PACKAGE) $(CROSS_ARCH)

bench:
	@tools/install-deps.sh test
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH) -j$(JOBS) --target quazzles_bench
	$(BENCH)/bench/quazzles_bench

fuzz:
	@tools/install-deps.sh fuzz
	cmake -S fuzz -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ) -j$(JOBS) --target fuzz_keyscript fuzz_play
	@for t in keyscript play; do \
	  mkdir -p $(FUZZ)/corpus/$$t; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  $(FUZZ)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(if $(filter-out 1,$(FUZZ_JOBS)),-fork=$(FUZZ_JOBS)) \
	    -artifact_prefix=$(FUZZ)/ $(FUZZ)/corpus/$$t fuzz/seeds/$$t || exit 1; \
	done

soak:
	@tools/install-deps.sh
	cmake -S soak -B $(SOAK) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(SOAK) -j$(JOBS) --target soak
	$(SOAK)/soak $(SOAK_FRAMES)

measure: build
	@tools/install-deps.sh test
	tools/measure-window.sh $(BUILD)/quazzles

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) $(WEB) $(WINDOWS) $(PACKAGE) build-package-* build-bench build-fuzz build-soak
