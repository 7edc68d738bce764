#!/usr/bin/env bash
# Builds a small project with the repository's build functions, adds a header with Q_OBJECT (and a
# source using it) the way a developer would, and builds again: the second build must link, which it
# does only if moc ran on the new header.
set -euo pipefail
source_dir="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/project/src"
cd "$work/project"

cat > CMakeLists.txt <<EOF
cmake_minimum_required(VERSION 3.25)
project(automoc_check CXX)
set(CMAKE_CXX_STANDARD 20)
include("$source_dir/cmake/Quillfen.cmake")
find_package(Qt6 REQUIRED COMPONENTS Core)
quillfen_glob_sources(SOURCES "\${CMAKE_CURRENT_SOURCE_DIR}/src")
add_library(lib STATIC \${SOURCES})
set_target_properties(lib PROPERTIES AUTOMOC ON)
target_link_libraries(lib PUBLIC Qt6::Core)
target_include_directories(lib PUBLIC "\${CMAKE_CURRENT_SOURCE_DIR}")
add_executable(app main.cpp)
target_link_libraries(app PRIVATE lib)
quillfen_apply_build_speedups()
EOF
cat > src/First.cpp <<'EOF'
int first() { return 1; }
EOF
cat > src/Second.cpp <<'EOF'
int second() { return 2; }
EOF
cat > main.cpp <<'EOF'
int first();
int main() { return first() - 1; }
EOF

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 > build.log 2>&1
cmake --build build >> build.log 2>&1 || { cat build.log; echo "the first build failed"; exit 1; }

# Time stamps must move on for the build to see the new files as newer.
sleep 1
cat > src/Ticker.h <<'EOF'
#pragma once
#include <QtCore/QObject>

class Ticker : public QObject {
    Q_OBJECT
public:
    Ticker();
signals:
    void ticked();
};
EOF
cat > src/Ticker.cpp <<'EOF'
#include "src/Ticker.h"
Ticker::Ticker() = default;
EOF
cat > main.cpp <<'EOF'
#include "src/Ticker.h"
int first();
int main() { Ticker ticker; return first() - 1; }
EOF

if ! cmake --build build >> build.log 2>&1; then
  cat build.log
  echo "FAILED: after adding src/Ticker.h with Q_OBJECT the incremental build did not link (moc missed the new header)"
  exit 1
fi
./build/app
echo "the new header reached moc"
