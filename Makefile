# Quillfen: the two commands are `make run` and `make test`.

JOBS ?= $(shell nproc)
TEST_DIR := build/test
RELEASE_DIR := build/release
BENCH_DIR := build/bench
# The sanitizer build compiles without optimisation and with line tables only (enough for the
# sanitizers' stack traces): optimising and full debug information cost far more in compiling than they
# save in running the tests. `make test TEST_CXX_FLAGS="-O0 -g"` gives the debugger everything.
TEST_CXX_FLAGS ?= -O0 -g1
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a thread's dynamic TLS block for one with
# glibc's pre-2.25 header when the block happens to start 16 bytes past a page, and reads a range from
# the two words before it; the leak check's tracer then crashes at exit now and then ("Tracer caught
# signal 11") after a test has passed. Without the interception the check scans static TLS and the
# threads' stacks as before.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp

.PHONY: all deps test run bench format clean

all: test

deps:
	@tools/install-deps

# The temporary folder the tests use; nothing may be left in it after the run.
TEST_TMP := $(or $(TMPDIR),/tmp)

# Builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test
# (among them the layer and format checks), then fails when the run left something in the temporary
# folder: its entries after the whole run are compared with those before it, or wrote below /nonexistent
# (the folder the tests name where nothing may be, which root can make all the same). The shared socket folders
# that X servers and session managers make when a machine has none are removed again once every test
# has ended, where the run made them and they are empty.
test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$(TEST_CXX_FLAGS)" \
	    -DQUILLFEN_SANITIZE=ON -DQUILLFEN_BUILD_TESTS=ON -DQUILLFEN_UNITY_BUILD=ON \
	    -DQUILLFEN_SHARED_LIBRARIES=ON > /dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@ls -A "$(TEST_TMP)" | sort > $(TEST_DIR)/tmp-before.txt
	@mkdir -p -m 700 $(TEST_DIR)/runtime && chmod 700 $(TEST_DIR)/runtime
	@# Without a runtime folder of the session, Qt makes one in the temporary folder; give it one here,
	@# private to its owner as Qt wants it (a folder left from an earlier run may not be).
	@# Each test ends itself twenty seconds before CTest's limit of 300 s would kill it (counted from the
	@# start of its process), after stopping its children and removing its scratch folders
	@# (tests/support/TestSupport.cpp). What a test that CTest killed all the same left is removed after
	@# the run by tools/end-test-run: the processes started under the run (marked QUILLFEN_TEST_RUN), then
	@# the run's scratch folders whose owner (the process id in their name) has gone, this user's only.
	@cd $(TEST_DIR) && run="$$(date +%s)-$$$$"; \
	    $(SANITIZER_ENV) XDG_RUNTIME_DIR="$${XDG_RUNTIME_DIR:-$(CURDIR)/$(TEST_DIR)/runtime}" QUILLFEN_TEST_RUN="$$run" \
	    QUILLFEN_TEST_TIME_LIMIT=280 ctest --output-on-failure -j $(JOBS) --timeout 600; status=$$?; \
	    "$(CURDIR)/tools/end-test-run" "$(TEST_TMP)" "$$run"; \
	    for shared in .X11-unix .ICE-unix; do \
	        grep -qxF "$$shared" tmp-before.txt || rmdir "$(TEST_TMP)/$$shared" 2>/dev/null || true; \
	    done; \
	    ls -A "$(TEST_TMP)" | sort > tmp-after.txt; \
	    left=$$(comm -13 tmp-before.txt tmp-after.txt); \
	    if [ -n "$$left" ]; then \
	        echo "The tests left these in $(TEST_TMP):"; echo "$$left" | sed 's/^/  /'; status=1; \
	    fi; \
	    wrote=$$(find /nonexistent -newer tmp-before.txt 2>/dev/null | head -n 20); \
	    if [ -n "$$wrote" ]; then \
	        echo "The tests wrote into /nonexistent (a folder that is not there for a user, made for root):"; \
	        echo "$$wrote" | sed 's/^/  /'; status=1; \
	    fi; \
	    exit $$status

# Builds the release configuration and starts the application.
run: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLFEN_BUILD_TESTS=OFF > /dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@tools/run-quillfen $(RELEASE_DIR)

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLFEN_BUILD_TESTS=OFF \
	    -DQUILLFEN_BUILD_BENCH=ON > /dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@# Without a runtime folder of the session the benches get one of their own, as the tests do.
	@mkdir -p -m 700 $(BENCH_DIR)/runtime && chmod 700 $(BENCH_DIR)/runtime
	@export XDG_RUNTIME_DIR="$${XDG_RUNTIME_DIR:-$(CURDIR)/$(BENCH_DIR)/runtime}"; \
	    for b in $(BENCH_DIR)/bench/*; do [ -x "$$b" ] && [ -f "$$b" ] && "$$b"; done; true

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

clean:
	rm -rf build
