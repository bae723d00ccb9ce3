# Sourced by faults.sh before the themes: the counts, what this machine allows, and the helpers
# more than one theme uses.
passed=0 failed=0 skipped=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }
skip() { echo "SKIPPED: $*"; skipped=$((skipped + 1)); }

# A read-only bind mount holds even against root; it needs a private mount namespace.
can_mount=0
if unshare -m sh -c "mount --bind '$work' '$work' && mount -o remount,bind,ro '$work'" 2>/dev/null; then
  can_mount=1
fi

# AddressSanitizer and ThreadSanitizer reserve terabytes of address space, so no address-space
# limit can be had, and keep shadow memory beside what a run uses.
sanitized=0
grep -q -e __asan_init -e __tsan_init "$bin/instgen" && sanitized=1
# The programs run from copies in the scratch folder, which other users may pass through:
# a limited user must reach what it runs, and the build may sit where no one else can enter
# (a clone in /root, or in a folder made by mktemp -d).
mkdir "$work/bin" && cp "$bin/instgen" "$bin"/gen_* "$work/bin/" && chmod 711 "$work" || exit 1
bin=$work/bin
# Root is exempt from the process limit and from permissions; a limited user is had by
# dropping to nobody. setpriv keeps root's capabilities up to its own exec, so it runs env,
# and the program named after it is reached as nobody alone would reach it. Without a limited
# user, its rows skip, saying why.
as_limited_user=()
limited_why="needs root to run as a limited user"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_limited_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env)
  if ! "${as_limited_user[@]}" "$bin/instgen" --version >/dev/null 2>&1; then
    as_limited_user=()
    limited_why="nobody cannot reach $bin, in a folder closed to other users"
  fi
fi

# What files hold before a run that must leave them as they were.
keep=$'keep\r\n'

# The environment that preloads the shim, for env(1). A sanitizer's runtime would refuse to
# start unless it came first in the preload list; the shim needs none of it.
preload=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "LD_PRELOAD=$shim")

# Sets $device to a full device of the test's own where it may make one, so that a run that
# wrongly replaced a link to it would not take the system's /dev/full with it; else /dev/full.
full_device() {
  device=/dev/full
  rm -f "$work/full"
  if mknod -m 666 "$work/full" c 1 7 2>/dev/null; then device=$work/full; fi
}

# Signals that must meet a run at a known point find it stopped there by the shim: the run
# cannot have finished first, however fast it is.
#
# start_stopped PATH BYTES COMMAND...: starts COMMAND (whose first words may be VAR=VALUE) in
# the background, with the terminating signals at their defaults (a job started from a script
# ignores INT and QUIT) and no core dumps, and the shim set to stop it just after the write that
# takes the bytes written to files whose path holds PATH past BYTES. Returns 0 once every
# thread of it is stopped there, its pid in $pid; 1 when it ended without getting there, its
# exit status in $rc. Either way finish_stopped follows.
start_stopped() {
  local path=$1 bytes=$2 what
  shift 2
  rm -f "$work/stops" && mkfifo "$work/stops" || exit 1
  # Open both ways, so that neither side waits for the other to open it.
  exec {stops}<>"$work/stops"
  (
    ulimit -c 0
    # What this shell says of how the run ended ("Hangup") is not the run's own message.
    exec {err}>&2 2>/dev/null
    env --default-signal "${preload[@]}" STOP_PATH="$path" STOP_AFTER="$bytes" STOP_FIFO="$work/stops" "$@" \
      2>&"$err" {err}>&- {stops}<&-
    echo "ended $?" >"$work/stops"
  ) &
  runner=$!
  read -r what pid <&"$stops"
  if [ "$what" != stopped ]; then
    rc=$pid pid=
    return 1
  fi
  # The shim says so just before it stops; a signal sent sooner could be taken first.
  until all_stopped "$pid"; do
    kill -0 "$pid" 2>/dev/null || break
  done
}
# Whether every thread of process $1 is stopped (not when it is gone).
all_stopped() {
  local t s
  for t in /proc/"$1"/task/*/stat; do
    read -r s <"$t" 2>/dev/null || return 1
    s=${s##*) }
    [ "${s%% *}" = T ] || return 1
  done
}
# finish_stopped: lets the run go on (SIGCONT) and waits for its end; its exit status in $rc
# (128 + N when signal N ended it).
finish_stopped() {
  local what
  if [ -n "$pid" ]; then
    kill -s CONT "$pid" 2>/dev/null
    read -r what rc <&"$stops"
  fi
  wait "$runner"
  exec {stops}<&-
}
