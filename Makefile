# The two commands a newcomer needs: `make run` and `make test`. Everything else is their helpers.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
FUZZ_SECONDS ?= 30
FUZZ_TARGETS ?= response_acceptance integer_value history base64_decipher layout vcard server_routes http_requests byte_encodings
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Our own builds treat warnings as errors; a plain CMake configure (a packager's, a user's) does not.
WERROR     := -DFAREPAY_WERROR=ON

STRESS_RUNS ?= 10
STRESS_CPUS ?= 0,1
STRESS_JOBS ?= 2

.PHONY: all deps certs configure build test asan-build test-asan test-stress run bench fuzz screenshots package package-deps test-packages clean

all: build

deps:
	@./scripts/install-deps.sh

certs:
	@./scripts/make-certs.sh var/certs

# The Release configuration, as a user's plain `cmake -DCMAKE_BUILD_TYPE=Release` makes it: with
# warnings as errors here, what GCC reports only at -O3 (its -Wrestrict false positives inside
# std::string among them) fails `make test` instead of reaching a user's build.
configure: deps certs
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(WERROR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the Qt front end's
# tests included, without the benchmarks. Any report fails the test that made it; the only leaks
# let through are Qt's and its system libraries' own, each named with its reason in the file.
# The build, the sanitizers' options and ctest's arguments are shared with test-stress.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan-qt.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_CTEST_ARGS := --output-on-failure --timeout 900 -LE nosan

asan-build: deps certs
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFAREPAY_SANITIZE=ON -DFAREPAY_DESKTOP=ON -DFAREPAY_BENCH=OFF $(WERROR) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: asan-build
	@cd $(ASAN_BUILD) && $(ASAN_ENV) ctest $(ASAN_CTEST_ARGS) -j $(JOBS)

# test-asan's suite STRESS_RUNS times as a small, busy CI machine runs it: pinned to the cores
# STRESS_CPUS with STRESS_JOBS tests at once, every other core kept busy; it stops at the first
# failing run (scripts/stress-test.sh).
test-stress: asan-build
	@$(ASAN_ENV) STRESS_CPUS=$(STRESS_CPUS) ./scripts/stress-test.sh $(ASAN_BUILD) $(STRESS_RUNS) \
	  $(ASAN_CTEST_ARGS) -j $(STRESS_JOBS)

# Each libFuzzer target for FUZZ_SECONDS, from a copy of its seed corpus in fuzz/corpus-work/
# (what it learns stays there, out of git). Crashes are written to fuzz/corpus-work/ and fail the run.
# cpp-httplib is compiled in from its single header (fetched once from Debian's source package of
# the installed version), so that its HTTP parsing is instrumented too. README: a long run.
fuzz: deps certs
	@./scripts/httplib-header.sh $(FUZZ_BUILD)/httplib-header
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DFAREPAY_FUZZ=ON -DFAREPAY_DESKTOP=OFF -DFAREPAY_HTTPLIB_HEADER_DIR=$(CURDIR)/$(FUZZ_BUILD)/httplib-header \
	  $(WERROR) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p fuzz/corpus-work/$$t && cp -n fuzz/corpus/$$t/* fuzz/corpus-work/$$t/; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=fuzz/corpus-work/ fuzz/corpus-work/$$t 2>fuzz/corpus-work/$$t.log \
	    || { tail -n 60 fuzz/corpus-work/$$t.log; exit 1; }; \
	  grep -E "stat::number_of_executed_units|stat::new_units_added" fuzz/corpus-work/$$t.log; \
	done

# Debian packages of the application and the sandbox, with their -dbgsym packages, in
# $(PACKAGE_BUILD)/, built with Debian's hardening flags and reproducibly
# (packaging/build-packages.sh). The build settings are chosen here as for any build
# (CMAKE_ARGS); by default the application is built for the sandbox on this machine and trusts
# the CA its user unit makes in the user's data folder.
package: package-deps
	@JOBS=$(JOBS) ./packaging/build-packages.sh $(PACKAGE_BUILD) $(CMAKE_ARGS)

# The packages checked as Debian checks them (lintian, hardening-check, appstreamcli,
# desktop-file-validate), built a second time elsewhere to the same bytes, then installed into a
# fresh Debian 12, used and removed without a trace.
test-packages: package
	@CMAKE_ARGS="$(CMAKE_ARGS)" JOBS=$(JOBS) ./scripts/test-packages.sh $(PACKAGE_BUILD)

# What `make package` and `make test-packages` need beyond `make test`'s packages.
package-deps:
	@./scripts/install-deps.sh --packaging

run: build
	@./scripts/run.sh $(BUILD)

bench: build
	@./scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PACKAGE_BUILD)
