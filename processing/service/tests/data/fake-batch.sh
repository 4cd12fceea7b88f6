#!/bin/sh
# A stand-in of the local batch program for the service's tests. It records its
# command line (one argument a line) in $FAKE_BATCH_RECORD when set, reports two
# steps and the end in the status file, leaves the project as it was and puts
# a mesh package (named by its content key) into the project's data folder. With
# FAKE_BATCH_MODE=fail it says why on standard error and exits with status 1;
# with FAKE_BATCH_MODE=reason it ends the status file with the reason for the
# user, as the batch program does, and exits with status 1; with
# FAKE_BATCH_MODE=cancel it reports a cancelled run (status 3);
# with FAKE_BATCH_MODE=hang it starts a process of its own, writes both process
# ids to $FAKE_BATCH_PID and waits a minute; with FAKE_BATCH_MODE=wait it writes
# its process id to $FAKE_BATCH_PID and ends as a successful run once the file
# $FAKE_BATCH_PID.go exists. The status file's first line is 0 while it runs
# and after success, the exit status after a failure.
if [ -n "${FAKE_BATCH_RECORD:-}" ]; then
  printf '%s\n' "$@" > "$FAKE_BATCH_RECORD"
fi
progress=""
output=""
while [ $# -gt 0 ]; do
  case "$1" in
    --progress) progress="$2"; shift 2 ;;
    --output) output="$2"; shift 2 ;;
    *) shift ;;
  esac
done
status() {
  printf '%s\n%s\n%s\n' "${3:-0}" "$1" "$2" > "$progress.part" && mv "$progress.part" "$progress"
}
status 0 1
status 0.5 3
if [ "${FAKE_BATCH_MODE:-}" = hang ]; then
  sleep 60 &
  echo "$$ $!" > "$FAKE_BATCH_PID.part" && mv "$FAKE_BATCH_PID.part" "$FAKE_BATCH_PID"
  exec sleep 60
fi
if [ "${FAKE_BATCH_MODE:-}" = fail ]; then
  echo "fake-batch: the photos do not overlap" >&2
  status 1 99 1
  exit 1
fi
if [ "${FAKE_BATCH_MODE:-}" = reason ]; then
  echo "fake-batch: the engine: ERROR: failed to create sparse model" >&2
  printf '1\n1\n99\nthe photos could not be joined: none of the 3 photos could be placed\n' > "$progress"
  exit 1
fi
if [ "${FAKE_BATCH_MODE:-}" = cancel ]; then
  printf '3\n1\n99\nthe computation was cancelled\n' > "$progress"
  exit 3
fi
if [ "${FAKE_BATCH_MODE:-}" = wait ]; then
  echo "$$" > "$FAKE_BATCH_PID.part" && mv "$FAKE_BATCH_PID.part" "$FAKE_BATCH_PID"
  while [ ! -e "$FAKE_BATCH_PID.go" ]; do sleep 0.1; done
fi
[ -f "$output" ] || exit 1
# A mesh package in the project's data folder, named by its content key.
mkdir -p "${output%.3dp}"
key=$(printf 'mesh of %s' "$output" | sha1sum | cut -c1-40)
printf 'mesh of %s' "$output" > "${output%.3dp}/$key"
status 1 99
