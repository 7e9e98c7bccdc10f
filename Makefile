# Front door: `make run`, `make test`, `make bench`, `make fuzz`, `make format`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# Warnings are errors in every build made here.
CMAKE_OPTS := -DSKYLUMEN_WERROR=ON

.PHONY: all deps build build-asan run test test-plain test-asan bench fuzz format check-format clean

all: build

deps:
	@bash scripts/install-deps.sh

# Configured again when this file changes, so its options reach old builds.
$(BUILD)/build.ninja: Makefile | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@touch $@

$(ASAN_BUILD)/build.ninja: Makefile | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=Debug \
	  -DSKYLUMEN_SANITIZE=ON -DSKYLUMEN_BENCH=OFF
	@touch $@

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Until the viewer exists: what the engine makes of the starter panorama, and
# the panorama seen at three stances, rendered into $(BUILD)/run by the
# command-line tool (its console lines go to $(BUILD)/run/render-log.txt).
CLI     := ./$(BUILD)/src/skylumen-cli
STARTER := data/Skylumen_starter.jpg
RUN_OUT := $(BUILD)/run
# One view of the starter, its console lines added to the render log.
render_view = $(CLI) render $(STARTER) $(1) 2>>$(RUN_OUT)/render-log.txt \
  || { cat $(RUN_OUT)/render-log.txt; exit 1; }
run: build
	@mkdir -p $(RUN_OUT)
	$(CLI) info $(STARTER) 2>$(RUN_OUT)/info-log.txt || { cat $(RUN_OUT)/info-log.txt; exit 1; }
	@: >$(RUN_OUT)/render-log.txt
	$(call render_view,-o $(RUN_OUT)/starter-north.jpg)
	$(call render_view,--yaw 115 --pitch 20 --fov 90 -o $(RUN_OUT)/starter-sun.jpg)
	$(call render_view,--yaw -135 --pitch 10 --fov 120 --grid -o $(RUN_OUT)/starter-west.png)
	@echo "Rendered views of $(STARTER):"
	@echo "  $(RUN_OUT)/starter-north.jpg   the initial view, North"
	@echo "  $(RUN_OUT)/starter-sun.jpg     towards the sun, 90 degrees across"
	@echo "  $(RUN_OUT)/starter-west.png    West, 120 degrees across, with the grid"

test-plain: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# The formatting check, the whole suite, then the same suite under the
# sanitizers.
test: check-format test-plain test-asan

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Every reader of outside data under libFuzzer, FUZZ_SECONDS each, in a
# clang build of its own; fails when any target finds something.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DSKYLUMEN_FUZZ=ON -DSKYLUMEN_TESTS=OFF -DSKYLUMEN_BENCH=OFF
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run-fuzz.sh $(FUZZ_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

check-format: deps
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
