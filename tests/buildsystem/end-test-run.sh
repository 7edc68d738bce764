#!/usr/bin/env bash
# tools/end-test-run against a made temporary folder: this run's folder of a gone owner is removed and
# named, this run's process ended; another run's folder, a link named as this run's, and (run as root)
# another user's folder and process carrying this run's marker are all kept. Run as an ordinary user
# that cannot remove what is inside its folder, the script says so rather than that it removed it.
#
# Usage: end-test-run.sh <source folder>
set -u
script="$1/tools/end-test-run"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-end-test-run.XXXXXX")
other_user=""
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2> /dev/null; done
  chmod -R u+w "$scratch" 2> /dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run="1767000000-4242"
other_run="1767000000-4343"
# A process id that has gone: a child that ended and was reaped.
/bin/true &
gone=$!
wait "$gone"

temporary="$scratch/tmp"
mkdir -p "$temporary" "$scratch/elsewhere"
echo kept > "$scratch/elsewhere/file"
ours="$temporary/quillfen-test-$gone-run$run-aaaaaa"
theirs="$temporary/quillfen-test-$gone-run$other_run-bbbbbb"
link="$temporary/quillfen-test-$gone-run$run-link"
mkdir -p "$ours/inner" "$theirs"
ln -s "$scratch/elsewhere" "$link"
QUILLFEN_TEST_RUN="$run" sleep 300 &
marked=$!
pids+=("$marked")
disown "$marked"
if [ "$(id -u)" = 0 ] && id nobody > /dev/null 2>&1; then
  other_user=nobody
  another="$temporary/quillfen-test-$gone-run$run-cccccc"
  mkdir "$another"
  chown nobody "$another"
  setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups env QUILLFEN_TEST_RUN="$run" sleep 300 &
  foreign=$!
  pids+=("$foreign")
  disown "$foreign"
fi
sleep 0.2

output=$("$script" "$temporary" "$run")
[ -e "$ours" ] && fail "this run's folder of a gone owner was kept"
grep -qxF "Removed the scratch folder a killed test left: $ours" <<< "$output" || fail "the removal was not named: $output"
[ -d "$theirs" ] || fail "another run's folder was removed"
[ -L "$link" ] && [ -f "$scratch/elsewhere/file" ] || fail "a link named as this run's folder was followed or removed"
sleep 0.2
kill -0 "$marked" 2> /dev/null && fail "this run's process was not ended"
if [ -n "$other_user" ]; then
  [ -d "$another" ] || fail "another user's folder with this run's name was removed"
  kill -0 "$foreign" 2> /dev/null || fail "another user's process carrying this run's marker was ended"
  grep -q "$another" <<< "$output" && fail "another user's folder was named: $output"

  # An ordinary user whose folder holds what it may not remove: said as it is (where that user can
  # reach the temporary folder at all).
  chmod 755 "$scratch"
  chmod 1777 "$temporary"
  if ! setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups test -w "$temporary"; then
    echo "nobody cannot reach $temporary: the failed removal is not tried."
    other_user=""
  fi
else
  echo "Not root: another user's folder and process are not made here."
fi
if [ -n "$other_user" ]; then
  stuck="$temporary/quillfen-test-$gone-run$run-dddddd"
  mkdir -p "$stuck/held"
  touch "$stuck/held/file"
  chown nobody "$stuck"
  output=$(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$script" "$temporary" "$run")
  [ -d "$stuck" ] || fail "the folder that could not be removed has gone"
  grep -q "Removed the scratch folder a killed test left: $stuck" <<< "$output" && fail "a failed removal was said to be done"
  grep -q "Could not remove the scratch folder a killed test left: $stuck (.*Permission denied" <<< "$output" \
    || fail "the failed removal was not said with its reason: $output"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "The end of the run took what it made and nothing else."
