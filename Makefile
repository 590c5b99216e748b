# The project's front door. `make play` starts a local game; `make test`
# builds and runs every test. Each installs what a fresh machine lacks for
# it: `make play` what building and playing need, `make test` the rest too.
BUILD_DIR ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test play install deps test-deps clean

all: build

deps:
	@scripts/install-deps play

# After deps, so that two installs never run at once under make -j.
test-deps: deps
	@scripts/install-deps test

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j$(JOBS)

# A test that cannot run here shows as "Skipped"; the end-to-end tests'
# reasons are printed after the run.
test: test-deps build
	@rm -rf $(BUILD_DIR)/e2e-skipped
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS) -LE stress; status=$$?; \
	  scripts/skip-reasons $(BUILD_DIR)/e2e-skipped; exit $$status

play: build
	@scripts/play $(BUILD_DIR)/quabbler

# The programs go in stripped: the debugging information stays in the build.
install: build
	cmake --install "$(BUILD_DIR)" --prefix "$(PREFIX)" --strip

clean:
	rm -rf $(BUILD_DIR)

# --- Operational quality ----------------------------------------------------
# `make bench` measures the program (idle cost, responsiveness, timing,
# memory, output) and writes docs/benchmarks.md; `make fuzz` runs every fuzz
# target for FUZZ_SECONDS each; `make test-sanitize` runs the whole suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer (whose build
# makes LeakSanitizer's check where the door ends: src/platform/leak_check.h).
.PHONY: bench fuzz test-sanitize stress
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

# `make stress` runs the heavy end-to-end runs (CTest label "stress"), left
# out of `make test`: every walkthrough replayed in real time with its keys
# early or late, all levels at once, several seeds (QUABBLER_STRESS_SEEDS);
# a plain `ctest` skips them unless QUABBLER_STRESS is set. Then it ends
# calls at random moments of completed levels at scale:
# STRESS_RUNS calls, STRESS_NODES at once, each hung up, signalled (SIGHUP,
# SIGTERM) or killed (SIGKILL, some at the very file operations that save
# the level), the user base and the top ten checked after each. STRESS_SEED
# repeats a run; without it each run picks its own (printed).
STRESS_RUNS ?= 48
STRESS_NODES ?= 6
STRESS_SEED ?=
stress: test-deps build
	QUABBLER_STRESS=1 ctest --test-dir $(BUILD_DIR) --output-on-failure -L stress
	cd tests/e2e && \
	  QUABBLER_BIN=$(abspath $(BUILD_DIR))/quabbler QUABBLER_DATA=$(CURDIR)/data QUABBLER_SOURCE=$(CURDIR) \
	  FAULT_SHIM=$(abspath $(BUILD_DIR))/tests/e2e/libfault_shim.so \
	  QUABBLER_SAVES_RUNS=$(STRESS_RUNS) QUABBLER_SAVES_NODES=$(STRESS_NODES) \
	  $(if $(STRESS_SEED),QUABBLER_SAVES_SEED=$(STRESS_SEED)) \
	  /usr/bin/python3 test_saves.py -v SavesTest.test_endings_at_random_moments_of_completed_levels

bench: test-deps build
	/usr/bin/python3 bench/run_benchmarks.py --build $(BUILD_DIR) --output docs/benchmarks.md

fuzz:
	fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

# Sanitizer reports go to files, so that one from the real program under a
# pseudo-terminal is not lost on its screen; any report fails the run.
# QUABBLER_SANITIZE tells the end-to-end tests to skip what cannot run under
# the sanitizers (faketime).
test-sanitize: test-deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_DIR) -j$(JOBS)
	rm -rf $(SANITIZE_DIR)/sanitizer-reports $(SANITIZE_DIR)/e2e-skipped && mkdir -p $(SANITIZE_DIR)/sanitizer-reports
	QUABBLER_SANITIZE=1 \
	  ASAN_OPTIONS=log_path=$(CURDIR)/$(SANITIZE_DIR)/sanitizer-reports/asan:detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=log_path=$(CURDIR)/$(SANITIZE_DIR)/sanitizer-reports/ubsan:print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j2; status=$$?; \
	  scripts/skip-reasons $(SANITIZE_DIR)/e2e-skipped; exit $$status
	@if [ -n "$$(ls -A $(SANITIZE_DIR)/sanitizer-reports)" ]; then \
	  echo "sanitizer reports:"; cat $(SANITIZE_DIR)/sanitizer-reports/*; exit 1; fi
