# Set-up, build and test in one step each; a fresh Debian machine needs
# nothing but these commands.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/xrdtrace

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/xrdtrace_bench
	scripts/time-runs $(BUILD)/xrdtrace
	scripts/time-runs $(BUILD)/xrdtrace bench/heavy_triclinic.in

clean:
	rm -rf $(BUILD)
