# make run   installs what is missing, builds and starts Kestrin
# make test  installs what is missing, builds and runs every test
# make package  builds the Debian package build/default/kestrin_*.deb
# make perf     measures every tab against a bare /proc reader (PERF_ARGS=--help)

PACKAGES := cmake ninja-build g++ pkg-config \
	qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev \
	libxcb1-dev libxcb-res0-dev libxcb-icccm4-dev libxcb-ewmh-dev \
	libgtest-dev libbenchmark-dev \
	xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core adwaita-icon-theme \
	openbox trayer x11-apps dbus-daemon dbus-x11 dpkg-dev file desktop-file-utils appstream groff-base dex \
	python3 hicolor-icon-theme pci.ids usb.ids iproute2 \
	libwayland-dev plasma-wayland-protocols qt6-wayland sway foot weston xwayland grim x11-xserver-utils \
	zenity
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build run test package bench perf clean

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

package: build
	cmake --build --preset $(PRESET) --target package
	@ls $(BUILD_DIR)/*.deb

bench: build
	@status=0; for b in $(BUILD_DIR)/bench/*_bench; do \
		"$$b" || { echo "$$b failed ($$?)"; status=1; }; done; exit $$status

# Kestrin's CPU and memory on every tab beside a bare /proc reader (see bench/yardstick).
perf: build
	python3 bench/yardstick/yardstick.py --build $(BUILD_DIR) $(PERF_ARGS)

clean:
	rm -rf build
