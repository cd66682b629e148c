# Builds kestrelon through CMake. Match runners build with `make -j EXE=<name> [CXX=<compiler>]`
# and find the binary <name> in this folder.
EXE ?= kestrelon
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
TEST_DIR := build/test
CMAKE_COMMON := -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX)
# The page's npm packages that are not installed yet (`npm ci` in web/ installs them all).
WEB_MISSING = $(foreach p,ws chess.js cm-chessboard playwright-core,$(if $(wildcard web/node_modules/$(p)/package.json),,$(p)))
# Under `make -j` the build joins this make's job server; otherwise it runs JOBS jobs itself.
PARALLEL = $(if $(findstring -j,$(MAKEFLAGS)),,-j $(JOBS))

.PHONY: all run test bench web clean FORCE

all: $(EXE)

$(EXE): FORCE
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_COMMON) -DKESTRELON_TESTS=OFF >/dev/null
	+cmake --build $(RELEASE_DIR) --target kestrelon $(PARALLEL)
	cp $(RELEASE_DIR)/kestrelon $(EXE)

run: $(EXE)
	./$(EXE)

test:
	@# The refereed games need the rules referee (chess.js) from npm, the page's tests its packages.
	@if [ ! -d tests/match/node_modules/chess.js ] && command -v npm >/dev/null; then \
	  cd tests/match && npm ci --no-audit --no-fund; fi
	@if [ -n "$(strip $(WEB_MISSING))" ] && command -v npm >/dev/null; then \
	  cd web && npm ci --no-audit --no-fund; fi
	cmake -S . -B $(TEST_DIR) $(CMAKE_COMMON) -DKESTRELON_TESTS=ON -DKESTRELON_WERROR=ON >/dev/null
	+cmake --build $(TEST_DIR) $(PARALLEL)
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

# The page to play and analyse in the browser, on http://127.0.0.1:8080 (PORT and HOST change it).
web: $(EXE)
	@command -v node >/dev/null && command -v npm >/dev/null || \
	  { echo "make web needs Node.js 20 or later and npm (Debian: apt-get install nodejs npm)"; exit 1; }
	@if [ -n "$(strip $(WEB_MISSING))" ]; then cd web && npm ci --no-audit --no-fund; fi
	cd web && ENGINE="$(CURDIR)/$(EXE)" node server.js

bench:
	cmake -S . -B build/bench $(CMAKE_COMMON) -DKESTRELON_TESTS=OFF -DKESTRELON_BENCH=ON >/dev/null
	+cmake --build build/bench $(PARALLEL)
	./build/bench/micro_bench

clean:
	rm -rf build $(EXE)

FORCE:
