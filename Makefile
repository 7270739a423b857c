# One entry point for newcomers: packages, configure, build, run, test.
SHELL := /bin/bash

PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev \
  libsqlite3-dev qt6-base-dev qt6-translations-l10n xvfb xauth \
  fonts-liberation fonts-liberation2 fonts-dejavu-core imagemagick x11-apps \
  poppler-utils xdotool openbox clang libclang-rt-14-dev libxlsxwriter-dev

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# CI builds with warnings as errors.
WERROR     ?= $(if $(CI),ON,OFF)

.PHONY: all deps configure build run demo test test-fast asan bench bench-ui crash stress fuzz clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update && apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Install them with:"; \
	    echo "  sudo apt-get install -y --no-install-recommends$$missing"; \
	    exit 1; \
	  fi; \
	fi

# Optimised, asserts kept, no debug information (it would double the build
# time of the tests); make asan builds with line tables for its reports.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
	  -DNORVALA_WERROR=$(WERROR)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
	  -DNORVALA_WERROR=$(WERROR) -DNORVALA_SANITIZE=ON -DNORVALA_CORE_ONLY=ON

# The engine and the layers without Qt under AddressSanitizer and
# UndefinedBehaviorSanitizer.
asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --no-tests=error

# The program in a data folder: make run DATA=demo for the demo hospital.
DATA ?= data
run: build
	mkdir -p $(DATA)
	cd $(DATA) && $(abspath $(BUILD))/shell/norvala

# The demo hospital in ./demo, made anew each time (DEMO_COUNT employees).
DEMO_COUNT ?= 300
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target norvala-demo
	rm -rf demo
	$(BUILD)/tools/demo/norvala-demo --count $(DEMO_COUNT) demo

test-fast: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --no-tests=error

test: test-fast asan

bench: build
	$(BUILD)/bench/norvala-bench $(BENCH_ARGS)
	$(BUILD)/bench/reports/norvala-report-bench $(REPORT_BENCH_ARGS)

# The list window over 100,000 records: time and rows read per step.
bench-ui: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/ui/norvala-ui-bench $(BENCH_UI_ARGS)

# The reliability suites at full scale: the crash matrix (220 units, power
# lost at every operation with 20 seeded surviving subsets each), power lost
# again during every recovery, I/O errors at every step, damaged files
# (every header bit, 100000 page bits, 2000 truncations). About 20 minutes.
crash: configure
	cmake --build $(BUILD) -j $(JOBS) --target reliability_test_crash_workload \
	  reliability_test_io_errors reliability_test_damage
	cd $(BUILD)/tests/reliability && \
	  NORVALA_CRASH_UNITS=$${NORVALA_CRASH_UNITS:-220} NORVALA_CRASH_SEEDS=$${NORVALA_CRASH_SEEDS:-20} \
	  NORVALA_CRASH_STRIDE=$${NORVALA_CRASH_STRIDE:-1} ./reliability_test_crash_workload && \
	  NORVALA_IOERR_UNITS=$${NORVALA_IOERR_UNITS:-220} ./reliability_test_io_errors && \
	  NORVALA_DAMAGE_BITS=$${NORVALA_DAMAGE_BITS:-100000} NORVALA_DAMAGE_CUTS=$${NORVALA_DAMAGE_CUTS:-2000} \
	  ./reliability_test_damage

# Eight processes on shared files, killed at random and restarted, for 30
# minutes (NORVALA_STRESS_SECONDS to change it).
stress: configure
	cmake --build $(BUILD) -j $(JOBS) --target reliability_test_stress
	cd $(BUILD)/tests/reliability && \
	  NORVALA_STRESS_SECONDS=$${NORVALA_STRESS_SECONDS:-1800} ./reliability_test_stress

FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS  ?= 10000000

# Each libFuzzer target for FUZZ_RUNS executions, starting from its seed corpus.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNORVALA_CORE_ONLY=ON -DNORVALA_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  [ -x "$$t" ] || continue; name=$$(basename $$t); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name"; \
	  $$t -runs=$(FUZZ_RUNS) $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$${name#fuzz_} || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
