# Wraps CMake. `make test` and `make demo` are the two commands of the README.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
FUZZ := build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build build-asan test demo bench recovery fuzz clean

all: build

deps:
	@./scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# Quiet: the compile lines go to $(ASAN)/build.log, which is named when the build fails.
build-asan: deps
	@echo "building with ASan+UBSan in $(ASAN)/ (compile lines in $(ASAN)/build.log; several minutes the first time)"
	@./scripts/quietbuild.sh $(ASAN) $(ASAN)/build.log $(JOBS) -DCMAKE_BUILD_TYPE=Debug -DFPK_SANITIZE=ON -DFPK_BENCH=OFF

# ctest's progress (one line per test, on a terminal one line in place) and its summary, with
# the output of every test that failed.
test: build-asan
	@echo "running the tests in $(ASAN)/ ($(JOBS) at a time)"
	@cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --progress --output-on-failure -j $(JOBS)

# Quiet: the build's log goes to $(BUILD)/demo-build.log; the outputs stay in demo-output/.
demo: deps
	@./scripts/demo.sh $(BUILD) demo-output $(JOBS)

bench: build
	./scripts/bench.sh $(BUILD)/bin

# The lab series with 400 noise seeds: the spreads of the kFit's errors (scripts/recovery.sh).
recovery: build
	./scripts/recovery.sh $(BUILD)/bin $(BUILD)/recovery 400 $(JOBS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFPK_FUZZ=ON -DFPK_TESTS=OFF -DFPK_BENCH=OFF
	cmake --build $(FUZZ) -j $(JOBS)
	./scripts/fuzz.sh $(FUZZ)/bin $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
