# Front door: `make run`, `make test`, `make bench`, `make fuzz`, `make format`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BUILD32    ?= build32
PREFIX     ?= /usr/local
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# Warnings are errors in every build made here.
CMAKE_OPTS := -DSKYLUMEN_WERROR=ON

.PHONY: all deps build build-asan run run-cli test test-plain test-asan tsan bench fuzz format check-format clean
.PHONY: build32 test32 install deb test-deb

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

$(TSAN_BUILD)/build.ninja: Makefile | deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSKYLUMEN_TSAN=ON -DSKYLUMEN_BENCH=OFF
	@touch $@

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The viewer on the starter panorama. Without a screen to show it on, what
# the engine makes of the starter instead: the command-line tool's info and
# the panorama seen at three stances, rendered into $(BUILD)/run (their
# console lines go to $(BUILD)/run/render-log.txt).
VIEWER  := ./$(BUILD)/src/Skylumen64
CLI     := ./$(BUILD)/src/skylumen-cli
STARTER := data/Skylumen_starter.jpg
RUN_OUT := $(BUILD)/run
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(VIEWER) $(CURDIR)/$(STARTER); \
	else \
	  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so no viewer window: here is what the engine makes of the starter panorama."; \
	  $(MAKE) --no-print-directory run-cli; \
	fi

# One view of the starter, its console lines added to the render log.
render_view = $(CLI) render $(STARTER) $(1) 2>>$(RUN_OUT)/render-log.txt \
  || { cat $(RUN_OUT)/render-log.txt; exit 1; }
run-cli: build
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

# The application's and the windows' suites under ThreadSanitizer: the
# threads of jobs, renderer and window share nothing unguarded. Qt itself is
# not built for it, so its own reports are suppressed (tests/tsan.supp); the
# longest history keeps both stacks of a report, which the suppressions read.
TSAN_SUITES := app shell
tsan: $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) --target $(addprefix test_,$(TSAN_SUITES)) -j $(JOBS)
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 history_size=7" \
	  ctest --test-dir $(TSAN_BUILD) -j $(JOBS) --output-on-failure \
	  -L '^($(subst $() ,|,$(TSAN_SUITES)))$$'

# The formatting check, the whole suite, the same suite under the
# sanitizers, the application's and windows' suites under ThreadSanitizer,
# the engine's suite built for 32-bit x86, and the Debian package.
test: check-format test-plain test-asan tsan test32 test-deb

# The viewer and the launcher for 32-bit x86, from Debian's i386 libraries.
$(BUILD32)/build.ninja: | deps
	cmake -S . -B $(BUILD32) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake -DSKYLUMEN_BENCH=OFF

build32: deps $(BUILD32)/build.ninja
	cmake --build $(BUILD32) --target Skylumen32 Skylumen -j $(JOBS)

# The engine's suite as 32-bit programs, once, without sanitizers: the 32-bit
# size limits are real code paths there. A kernel without IA-32 emulation
# runs them under qemu-user (cmake/i386-linux-gnu.cmake).
SUITE32 := foundation image still geo view
# Debian cannot install the i386 TIFF and WebP readers beside the machine's
# own (their package is not multi-arch), so the 32-bit tests load them from
# the unpacked package.
PLUGINS32 := $(BUILD32)/qt6-image-formats-plugins
$(PLUGINS32)/unpacked: | $(BUILD32)/build.ninja
	rm -rf $(PLUGINS32) && mkdir -p $(PLUGINS32)
	cd $(PLUGINS32) && apt-get download -qq qt6-image-formats-plugins:i386 2>&1 | grep -v unsandboxed || true
	dpkg-deb -x $(PLUGINS32)/qt6-image-formats-plugins_*_i386.deb $(PLUGINS32)
	touch $@

test32: build32 $(PLUGINS32)/unpacked
	cmake --build $(BUILD32) --target $(addprefix test_,$(SUITE32)) -j $(JOBS)
	QT_PLUGIN_PATH=$(CURDIR)/$(PLUGINS32)/usr/lib/i386-linux-gnu/qt6/plugins \
	  ctest --test-dir $(BUILD32) -j $(JOBS) --output-on-failure \
	  -L '^($(subst $() ,|,$(SUITE32)))$$'

# Installs the programs and their files under PREFIX, with Skylumen32 when
# the 32-bit build has made it.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	if [ -x $(BUILD32)/src/Skylumen32 ]; then \
	  cmake --install $(BUILD32) --prefix $(PREFIX) --component viewer32; fi

# The Debian package $(BUILD)/deb/skylumen_<version>_<arch>.deb, checked by
# lintian.
deb: build
	rm -rf $(BUILD)/deb
	cd $(BUILD) && cpack -G DEB -B $(CURDIR)/$(BUILD)/deb
	lintian --fail-on error $(BUILD)/deb/*.deb

# Installs the package with apt and tries the installed programs; only as
# root on a throw-away machine (CI set), where it cannot harm a developer's.
test-deb: deb
	bash scripts/test-deb.sh $(BUILD)/deb/*.deb

bench: build
	@bash scripts/install-deps.sh bench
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
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BUILD32)
