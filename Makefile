# nodewatch: the commands a sysop or a developer needs. Each one first brings
# in any Debian package that is missing.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all deps build build-tests test test-fast demo install uninstall bench fuzz clean format

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNODEWATCH_WERROR=ON \
  $(call first_layout,$(BUILD))

# How a build directory's first configure batches the layers, from JOBS.
# With four jobs or fewer the build is the sum of its units, so each layer
# is one unit, over standard headers precompiled once: a third less work.
# With more, the units run side by side and the longest one is the build,
# so they are six files at most and none waits for the precompiled headers.
# Later runs keep what the first chose (another would rebuild everything).
first_layout = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(filter 1 2 3 4,$(JOBS)),$(FEW_JOBS),$(MANY_JOBS)))
FEW_JOBS = -DNODEWATCH_UNITY_BATCH=0 -DNODEWATCH_HOT_BATCH=0 -DNODEWATCH_PCH=ON
MANY_JOBS = -DNODEWATCH_UNITY_BATCH=6

all: build

deps:
	@scripts/ensure-deps program

# The program alone: what make, make demo and make install need. A build
# directory that already holds the tests (make build-tests, test or bench)
# keeps them and builds them too: turned off, their programs would stay
# there as they were, and ctest would run those, older than the program.
build: deps
	@$(CONFIGURE) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DNODEWATCH_TESTS=OFF -DNODEWATCH_BENCH=OFF) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The program and both test suites, in the same build directory.
build-tests:
	@scripts/ensure-deps test
	@$(CONFIGURE) -DNODEWATCH_TESTS=ON -DNODEWATCH_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The whole suite, then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build-tests
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNODEWATCH_WERROR=ON $(call first_layout,$(ASAN_BUILD)) \
	  -DNODEWATCH_SANITIZE=ON -DNODEWATCH_TESTS=ON -DNODEWATCH_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# Only the first half of test: quicker while working.
test-fast: build-tests
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# NODES=32 simulates a board of 32 nodes (1 to 250, default 4; above 4 the
# monitor shows its node list); SPEED=4 makes the simulated board four times
# as busy; ARGS='--colors=256' gives the monitor options. NODES reaches the
# script through the environment, so whatever it holds stays one word.
demo: export NODEWATCH_DEMO_NODES = $(or $(NODES),4)
demo: build
	@demo/run-demo -n "$$NODEWATCH_DEMO_NODES" $(BUILD)/nodewatch $(or $(SPEED),1) $(ARGS)

# Every benchmark, printed as one table (bench/RESULTS.md has the last one).
# A few minutes; QUICK=1 for a run of seconds while working.
bench:
	@scripts/ensure-deps bench
	@$(CONFIGURE) -DNODEWATCH_TESTS=ON -DNODEWATCH_BENCH=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@bench/run-bench $(BUILD) $(if $(QUICK),--quick)

# Each fuzz target for FUZZ_SECONDS (clang's libFuzzer).
fuzz:
	@scripts/ensure-deps fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DNODEWATCH_FUZZ=ON -DNODEWATCH_TESTS=OFF -DNODEWATCH_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last make install recorded, one path a line (spaces and
# all), then our own share/nodewatch directory once it is empty.
uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then \
	  while IFS= read -r f || [ -n "$$f" ]; do \
	    [ -n "$$f" ] || continue; \
	    rm -fv "$$f"; \
	    d=$${f%/*}; \
	    while case $$d in */share/nodewatch | */share/nodewatch/*) :;; *) false;; esac; do \
	      rmdir "$$d" 2>/dev/null || break; d=$${d%/*}; \
	    done; \
	  done < $(BUILD)/install_manifest.txt; \
	else \
	  echo "Nothing recorded as installed (run make install first)."; \
	fi

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
