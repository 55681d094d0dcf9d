# make run   installs what is missing, builds, starts the game in a window
# make test  installs what is missing, builds, runs every test (plain and sanitized)
JOBS  ?= $(shell nproc)
BUILD ?= build
ASAN  ?= build-asan
ARGS  ?=
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-plain test-asan bench fuzz soak install clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target quazzles

run: build
	$(BUILD)/quazzles $(ARGS)

test:
	@tools/install-deps.sh test
	$(MAKE) --no-print-directory test-plain test-asan

test-plain:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQZ_TESTS=ON -DQZ_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j$(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j$(JOBS)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) build-bench build-fuzz build-soak
