# The two commands: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra CMake settings, e.g. CMAKE_ARGS=-DTAVLO_WERROR=ON (what CI uses).
CMAKE_ARGS ?=

.PHONY: run test build configure deps screenshots bench package clean format tidy asan

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only the program, not the tests and benchmarks.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tavlo
	./$(BUILD_DIR)/tavlo

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure

screenshots: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/tavlo_screenshots screenshots

# The installable package: build/tavlo_<version>_<arch>.deb on Debian.
package: build
	cd $(BUILD_DIR) && cpack

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

# The style of .clang-format over the program, its tests, tools and benchmarks.
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The checks of .clang-tidy over the program's own sources.
tidy: build
	@run-clang-tidy -quiet -p $(BUILD_DIR) -j $(JOBS) '$(CURDIR)/src/.*\.cpp$$'

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
