# make demo   - build and run the program on the simulated module under Wine
#              DEMO_SCALE=125|150|175|200 at that display scale (100 without)
# make test   - set up, build every preset and run every test
# make build  - the shipped 32-bit program and the 64-bit test build
#              PAYLOAD_DIR=<folder> carries the payload from that folder
#              (layout in README.md) instead of the project's stand-ins
#              SIGN_PFX=<file.pfx> [SIGN_PASS_FILE=<file>] signs the shipped
#              program (optional SIGN_URL, SIGN_TIMESTAMP_URL)
# make verify-signature - prints the signer and hash of the shipped program
#              and fails on a missing or broken signature; SIGN_CA_FILE=<file.pem>
#              checks the chain against that CA (without it: not checked)
# make fuzz   - run the fuzz targets for a while
# make bench  - the download stage's costs against baselines of the same run
# make test-win32 - the shipped 32-bit program's scenarios and every e2e
#                   scenario against it under WoW64
# make test-release - two clean builds of the committed tree in two clones
#                   at different paths, compared byte for byte (slow)
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PAYLOAD_DIR ?=
SIGN_PFX ?=
SIGN_PASS_FILE ?=
SIGN_CA_FILE ?=
DEMO_SCALE ?=
# Nothing the build makes carries the build's time; what would (a tool that
# honours it) takes the commit's instead.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
export SOURCE_DATE_EPOCH
# What the caller names reaches the recipes as environment variables, never
# as text in a shell line, where a quote in a path would end the quoting.
export JOBS FUZZ_SECONDS PAYLOAD_DIR SIGN_PFX SIGN_PASS_FILE SIGN_CA_FILE DEMO_SCALE
PAYLOAD_OPTION = -DQ760_PAYLOAD_DIR="$${PAYLOAD_DIR:+$$(realpath -m -- "$$PAYLOAD_DIR")}"

.PHONY: bench setup build build-host build-win64 build-win32 test test-host test-win test-win32 demo fuzz clean \
        verify-signature test-release

setup:
	@scripts/setup.sh

build-host: setup
	@cmake --preset host >/dev/null
	@cmake --build --preset host -j "$$JOBS"

build-win64: setup
	@cmake --preset win64 $(PAYLOAD_OPTION) >/dev/null
	@cmake --build --preset win64 -j "$$JOBS"
	@mkdir -p out/win64 && cp out/build/win64/Q760_FWUpdateTool.exe out/build/win64/Q760_FWUpdateTool.manifest.json out/win64/

build-win32: setup
	@cmake --preset win32 $(PAYLOAD_OPTION) >/dev/null
	@cmake --build --preset win32 -j "$$JOBS"
	@mkdir -p out/win32 && cp out/build/win32/Q760_FWUpdateTool.exe out/build/win32/Q760_FWUpdateTool.manifest.json out/win32/
	@if [ -n "$$SIGN_PFX" ]; then scripts/sign.sh sign out/win32/Q760_FWUpdateTool.exe "$$SIGN_PFX" "$$SIGN_PASS_FILE"; fi

verify-signature:
	@scripts/sign.sh verify out/win32/Q760_FWUpdateTool.exe "$$SIGN_CA_FILE"

build: build-win32 build-win64

test: build-host build-win32 build-win64
	@scripts/run-tests.sh

test-win32: build-win32 build-win64
	@scripts/run-tests.sh --win32

test-release: setup
	@scripts/check-reproducible.sh

demo: build-win64
	@scripts/demo.sh

bench: build-win64
	@scripts/bench.sh

fuzz: setup
	@scripts/fuzz.sh "$$FUZZ_SECONDS"

clean:
	rm -rf out
