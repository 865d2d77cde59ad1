# Set-up, build and test in one step each. The targets install the missing
# Debian packages first (scripts/install-deps); a machine without make runs
# `sh scripts/install-deps` once before them.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

# Configures the build folder, afresh whenever CMAKE_FLAGS differ from the
# flags it was configured with, so that a build asked for with -Werror or the
# sanitizers really gets them.
configure: deps
	@mkdir -p $(BUILD)
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ "$$(cat $(BUILD)/.cmake-flags 2>/dev/null)" != "$(CMAKE_FLAGS)" ]; then \
	  rm -f $(BUILD)/CMakeCache.txt; \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && printf '%s' "$(CMAKE_FLAGS)" > $(BUILD)/.cmake-flags; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: no tests or benchmarks to wait for.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target xrdtrace
	./$(BUILD)/xrdtrace

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	./$(BUILD)/xrdtrace_bench
	scripts/count-instructions $(BUILD)/xrdtrace
	scripts/time-runs $(BUILD)/xrdtrace
	scripts/time-runs $(BUILD)/xrdtrace bench/heavy_triclinic.in
	@# whole --coherent runs of generated P1 crystals: time, memory, lines
	scripts/time-coherent-runs $(BUILD)/xrdtrace
	@# the same runs on one core against the arithmetic floor of the direct sum
	scripts/time-against-floor $(BUILD)
	@# 100,000 refused entries at the target menu
	yes abc | head -n 100000 > $(BUILD)/refusals.in
	scripts/time-runs $(BUILD)/xrdtrace $(BUILD)/refusals.in 5

# A longer run of the seeded fuzzer of the entry reader and the number text
# (CTest runs a short one); FUZZ_SECONDS=600 make fuzz for longer.
FUZZ_SECONDS ?= 60
fuzz: build
	./$(BUILD)/entry_fuzz --seconds $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
