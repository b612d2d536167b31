# make run   installs what is missing, builds and starts Kestrin
# make test  installs what is missing, builds and runs every test

PACKAGES := cmake ninja-build g++ pkg-config \
	qt6-base-dev qt6-base-dev-tools libgl-dev \
	libxcb1-dev libxcb-res0-dev libxcb-icccm4-dev libxcb-ewmh-dev \
	libgtest-dev libbenchmark-dev dbus-daemon \
	xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core adwaita-icon-theme
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@PACKAGES="$(PACKAGES)" scripts/install-deps.sh

configure: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

run: build
	@scripts/run-kestrin.sh $(BUILD_DIR)/src/kestrin

test: build
	ctest --preset $(PRESET) -j2

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
