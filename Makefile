# Set-up and everyday commands; see README.md.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: all deps deps-run configure build test run test-sanitize check-builds bench docs-images format clean

all: build

# Running needs only what builds the program; the tests also need the readers they compare with.
deps-run:
	bash scripts/install-deps run

deps:
	bash scripts/install-deps test

configure: deps
	$(CONFIGURE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target korvanel korvanel-cli
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/src/app/korvanel samples/house/house.kpf; \
	else \
	  echo "No display: running the batch demo on samples/house into $(BUILD)/demo/."; \
	  echo "To open the window, run on a desktop: $(BUILD)/src/app/korvanel samples/house/house.kpf"; \
	  cli=$(BUILD)/src/cli/korvanel-cli; mkdir -p $(BUILD)/demo; \
	  if $$cli calculate samples/house/house.kpf -o $(BUILD)/demo/house.kpf; then \
	    $$cli export-dxf $(BUILD)/demo/house.kpf $(BUILD)/demo/house.dxf && \
	    $$cli export-vrml $(BUILD)/demo/house.kpf $(BUILD)/demo/house.wrl && \
	    $$cli info $(BUILD)/demo/house.kpf; \
	  else \
	    $$cli info samples/house/house.kpf; \
	  fi; \
	fi

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANEL_SANITIZE=ON \
	  -DKORVANEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The builds a packager makes: GCC at -O3, and clang with Debian's own flags.
DEBIAN_FLAGS = -g -O2 -ffile-prefix-map=$(CURDIR)=. -fstack-protector-strong -Wformat \
  -Werror=format-security -D_FORTIFY_SOURCE=2
check-builds: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)
	CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=None \
	  "-DCMAKE_C_FLAGS=$(DEBIAN_FLAGS)" "-DCMAKE_CXX_FLAGS=$(DEBIAN_FLAGS)" $(CMAKE_FLAGS)
	cmake --build build-clang -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

# The user guide's pictures, taken from the real windows on the sample.
docs-images: configure
	cmake --build $(BUILD) -j $(JOBS) --target docs_images

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-release build-clang
