# The front door. Each target first sets up whatever it needs; CMakePresets.json holds the options.
.PHONY: all demo test bench lint format clean
.NOTPARALLEL:

# Configures once; after that Ninja reruns CMake when it has to.
CONFIGURE = test -f build/build.ninja || cmake --preset default --log-level=WARNING
BUILD = cmake --build --preset default

all:
	@scripts/setup.sh
	@$(CONFIGURE)
	@$(BUILD) --target Ombrick

demo:
	@scripts/setup.sh wine
	@$(CONFIGURE)
	@$(BUILD) --target demo
	@scripts/run.sh build/bin/demo.exe sandbox/payloads
	@echo "Here, drive C: is .deps/prefix/drive_c."

# TESTS=regex runs only the matching tests.
test:
	@scripts/setup.sh wine
	@$(CONFIGURE)
	@$(BUILD)
	@scripts/with-wine.sh ctest --preset default $(if $(TESTS),-R '$(TESTS)')

bench:
	@scripts/setup.sh wine
	@$(CONFIGURE)
	@$(BUILD) --target bench
	@scripts/run.sh build/bin/bench.exe

lint:
	@scripts/setup.sh lint
	@$(CONFIGURE)
	@scripts/lint.sh

format:
	@scripts/setup.sh lint
	@scripts/lint.sh --format

clean:
	rm -rf build
